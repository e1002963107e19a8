/*
 * Saves test objects to XML files, has them read by Python and xmllint as independent witnesses,
 * and loads them back into fresh objects. Most tests go through SaveObjectToFile and
 * LoadObjectFromFile, which open the file and address one object by its path; those that need a
 * read handler drive TqzXMLObjectStore directly, in the order load file, then get object. The
 * fixture gives each test its own directory and collects the log lines that the tests search.
 * Further cases cover older format versions, damaged files, collections, lists of mixed classes
 * and the registries for excluded and renamed properties.
 */
#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "base/qzXMLObjectStore.h"

#include "settings_testclasses.h"
#include "support/testutil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 12:34:56 is 45296 seconds, so the fraction is about 0.52426. It has no milliseconds because the
// stored text ends at whole seconds.
constexpr double kJan31_123456 = 45322.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;

// GoogleTest builds a new fixture object for each test, so files and log lines do not carry over;
// process-wide state does, and TearDown resets it.
class ObjectStoreTest : public ::testing::Test {
protected:
    // The directory and its contents are removed when the fixture is destroyed.
    QTemporaryDir dir;
    QStringList logLines;
    // Holds a pointer to the fixture, so a copy of it must not be called after the test has ended.
    TqzXMLObjectStoreLogEvent logger = [this](TqzXMLObjectStore*, const QString& s) { logLines << s; };

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void TearDown() override
    {
        // Without this, the names and exclusions registered for TTestGlobals in one test would
        // change how later tests in the same process read and write that class.
        ClearObjectStoreRegistries();
        qz::resetGlobalLoggerForTests(); // the store logs to the process-wide logger
    }

    // Looks for a part of a line, so callers need not know what surrounds the text they expect.
    bool logged(const QString& text) const
    {
        for (const QString& l : logLines)
            if (l.contains(text))
                return true;
        return false;
    }

    // Attribute names of an element, in file order, as Python's ElementTree reads them.
    QString pythonAttributes(const QString& file, const char* elementPath)
    {
        QByteArray out;
        EXPECT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, subprocess, xml.etree.ElementTree as ET
subprocess.run(['xmllint', '--noout', sys.argv[1]], check=True)
r = ET.parse(sys.argv[1]).getroot()
e = r if sys.argv[2] == '.' else r.find(sys.argv[2])
sys.stdout.write(r.tag + ' ' + str(r.get('version')) + ' ' + ','.join(k + '=' + v for k, v in e.attrib.items()))
)"),
                      { file, QString::fromLatin1(elementPath) }, &out),
            0);
        return QString::fromUtf8(out);
    }
};

// Gives each field a value that can be recognised again after loading; the umlaut in the name also
// tests the encoding of the file.
void fillGlobals(TTestGlobals& g)
{
    g.m_beta = 5;
    g.m_name = QStringLiteral("Prüfstand");
    g.m_active = true;
    g.m_ratio = 1.5;
    g.m_started = kJan31_123456;
}

} // namespace

TEST_F(ObjectStoreTest, SavesObjectsUnderPathsAndKeepsTheOthers)
{
    TTestGlobals g;
    fillGlobals(g);
    ASSERT_TRUE(SaveObjectToFile(&g, QStringLiteral("vrkglobals"), path("s.xml")));
    EXPECT_EQ(pythonAttributes(path("s.xml"), "vrkglobals"),
        QStringLiteral("ObjectStore 2 Active=True,Beta=5,Name=Prüfstand,Ratio=1.5,Started=20240131T123456"));

    // The backslash separates path levels just as the slash does in the load further down. Saving
    // into the existing file must leave vrkglobals in place beside the new element.
    TTestOrder o;
    o.m_beta = 1;
    ASSERT_TRUE(SaveObjectToFile(&o, QStringLiteral("other\\order"), path("s.xml")));
    g.m_beta = 6; // an existing attribute keeps its place
    ASSERT_TRUE(SaveObjectToFile(&g, QStringLiteral("vrkglobals"), path("s.xml")));
    EXPECT_EQ(pythonAttributes(path("s.xml"), "vrkglobals"),
        QStringLiteral("ObjectStore 2 Active=True,Beta=6,Name=Prüfstand,Ratio=1.5,Started=20240131T123456"));

    TTestGlobals back;
    TTestOrder order;
    // The upper-case path still finds the element written in lower case.
    ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("VRKGLOBALS"), path("s.xml")));
    ASSERT_TRUE(LoadObjectFromFile(&order, QStringLiteral("other/order"), path("s.xml")));
    EXPECT_EQ(back.m_beta, 6);
    EXPECT_EQ(back.m_name, QStringLiteral("Prüfstand"));
    EXPECT_TRUE(back.m_active);
    EXPECT_EQ(back.m_ratio, 1.5);
    // The tolerance of 1e-9 days is about 0.09 milliseconds, enough for the rounding when the
    // fraction is rebuilt from the text.
    EXPECT_NEAR(back.m_started, kJan31_123456, 1e-9);
    EXPECT_EQ(order.m_beta, 1);

    // A missing file counts as success and leaves the object as it was, so defaults set before
    // loading survive a first start. A file that exists but cannot be read gives false instead, as
    // UnreadableFileIsKeptAsBackup shows.
    TTestGlobals untouched;
    untouched.m_beta = 99;
    EXPECT_TRUE(LoadObjectFromFile(&untouched, QStringLiteral("vrkglobals"), path("missing.xml")));
    EXPECT_EQ(untouched.m_beta, 99);
}

// Every kind through a file: written, checked by outside readers, read back into a new object.
TEST_F(ObjectStoreTest, EveryKindRoundTripsThroughAFile)
{
    // The numbers are picked to break narrow conversions: 4000000000 does not fit a signed 32-bit
    // integer, and 1LL << 40 does not fit 32 bits at all.
    TTestPersist a;
    a.m_int = -7;
    a.m_unsigned = 4000000000u;
    a.m_big = 1LL << 40;
    a.m_letter = QChar(0x00E4);
    a.m_ansi = 'z';
    a.m_flag = true;
    a.m_color = TTestPersist::clBlue;
    a.SetMembers(TTestPersist::TMembers(TTestPersist::a | TTestPersist::c));
    a.m_real = -0.000123;
    a.m_single = 2.5f;
    a.m_stamp = kJan31_123456;
    a.m_day = 45322.0;
    a.m_clock = 0.5;
    // Covers the characters that need escaping in an attribute. A raw tab would be turned into a
    // space by an XML parser, so the text comes back equal only if the tab is written as a
    // character reference.
    a.m_text = QStringLiteral("Zeile\tmit <Sonderzeichen> & \"Anführung\"");
    a.m_lines = QStringList { QStringLiteral("a"), QStringLiteral("b") };
    a.m_any = QStringLiteral("frei");
    a.m_guid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    a.Sub()->m_caption = QStringLiteral("innen");
    a.Sub()->m_level = 3;
    ASSERT_TRUE(SaveObjectToFile(&a, QStringLiteral("all"), path("all.xml")));
    // Each line, the last one included, is followed by CR and LF, written as character references
    // because a parser turns raw line breaks in attributes into spaces.
    EXPECT_TRUE(qztest::readFile(path("all.xml")).contains("Lines=\"a&#13;&#10;b&#13;&#10;\""));

    QByteArray out;
    ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
e = ET.parse(sys.argv[1]).getroot().find('all')
print(e.get('Members'), e.get('Color'), e.get('Letter'), repr(e.get('Lines')), e.get('Real'), e.find('Sub').get('Caption'))
)"),
                  { path("all.xml") }, &out),
        0);
    EXPECT_EQ(out.trimmed(), QByteArray("[a,c] clBlue 0x00E4 'a\\r\\nb\\r\\n' -0.000123 innen"));

    TTestPersist b;
    // The old line must be gone after loading, which shows that the list is replaced and not
    // appended to.
    b.m_lines = QStringList { QStringLiteral("old") };
    bool reported = false;
    TqzXMLObjectStore store(QStringLiteral("ObjectStore"), 2);
    // Set before GetObject, where properties are read. The lambda refers to the local flag, and a
    // text refused for any property would set it.
    store.OnObjectReadException = [&](const QString&, bool&) { reported = true; };
    store.LoadFromFile(path("all.xml"));
    store.GetObject(QStringLiteral("all"), &b);
    EXPECT_FALSE(reported);
    EXPECT_EQ(b.m_int, a.m_int);
    EXPECT_EQ(b.m_unsigned, a.m_unsigned);
    EXPECT_EQ(b.m_big, a.m_big);
    EXPECT_EQ(b.m_letter, a.m_letter);
    EXPECT_EQ(b.m_ansi, a.m_ansi);
    EXPECT_EQ(b.m_flag, a.m_flag);
    EXPECT_EQ(b.m_color, a.m_color);
    EXPECT_EQ(b.Members(), a.Members());
    EXPECT_EQ(b.m_real, a.m_real);
    EXPECT_EQ(b.m_single, a.m_single);
    EXPECT_NEAR(b.m_stamp, a.m_stamp, 1e-9);
    EXPECT_EQ(double(b.m_day), double(a.m_day));
    EXPECT_NEAR(b.m_clock, a.m_clock, 1e-9);
    EXPECT_EQ(b.m_text, a.m_text);
    EXPECT_EQ(b.m_lines, a.m_lines);
    // The variant is compared as text because the file holds only its text form.
    EXPECT_EQ(b.m_any.toString(), QStringLiteral("frei"));
    EXPECT_EQ(b.m_guid, a.m_guid);
    EXPECT_EQ(b.Sub()->m_caption, QStringLiteral("innen"));
    EXPECT_EQ(b.Sub()->m_level, 3);
}

TEST_F(ObjectStoreTest, Version1FileInGermanLocaleIsReadAndUpgraded)
{
    // Version 1 files hold numbers and dates in the locale's form, so the German settings must be
    // active while this file is read.
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    const QString file = path("v1.xml");
    // Works on a copy because the save below rewrites the file. QFile::copy fails if the target
    // exists, which cannot happen in the fresh directory.
    ASSERT_TRUE(QFile::copy(qztest::fixturePath(QStringLiteral("base/fixtures/settings-v1-german-locale.xml")), file));

    TTestGlobals g;
    ASSERT_TRUE(LoadObjectFromFile(&g, QStringLiteral("vrkglobals"), file));
    EXPECT_EQ(g.m_beta, 12);
    EXPECT_EQ(g.m_name, QStringLiteral("Messplatz Süd"));
    EXPECT_EQ(g.m_ratio, 1.5);
    EXPECT_NEAR(g.m_started, kJan31_123456, 1e-9);

    // Saving an unrelated object is enough to raise the version of the whole file. Elements that
    // are not saved keep their old texts, so after this a version 2 file contains "1,5".
    TTestOrder o;
    ASSERT_TRUE(SaveObjectToFile(&o, QStringLiteral("order"), file, logger));
    EXPECT_TRUE(logged(QStringLiteral("WARNING: File %1 is upgraded from format version 1 to 2").arg(file)));
    EXPECT_TRUE(pythonAttributes(file, "vrkglobals").startsWith(QStringLiteral("ObjectStore 2 ")));
    EXPECT_TRUE(pythonAttributes(file, "vrkglobals").contains(QStringLiteral("Ratio=1,5"))); // not rewritten

    // Read in ISO mode now; the old locale texts still load through the fallback.
    TTestGlobals again;
    ASSERT_TRUE(LoadObjectFromFile(&again, QStringLiteral("vrkglobals"), file));
    EXPECT_EQ(again.m_ratio, 1.5);
    EXPECT_NEAR(again.m_started, kJan31_123456, 1e-9);
}

TEST_F(ObjectStoreTest, FileWithoutVersionIsReadInIsoModeAndNotUpgraded)
{
    // The dot in 2.5 makes the mode visible. After the save the root still has no version, so the
    // helper reports None.
    qztest::writeFile(path("nv.xml"), "<ObjectStore><vrkglobals Ratio=\"2.5\"/></ObjectStore>");
    TTestGlobals g;
    ASSERT_TRUE(LoadObjectFromFile(&g, QStringLiteral("vrkglobals"), path("nv.xml")));
    EXPECT_EQ(g.m_ratio, 2.5);
    ASSERT_TRUE(SaveObjectToFile(&g, QStringLiteral("vrkglobals"), path("nv.xml"), logger));
    EXPECT_FALSE(logged(QStringLiteral("upgraded")));
    EXPECT_TRUE(pythonAttributes(path("nv.xml"), ".").startsWith(QStringLiteral("ObjectStore None")));
}

// A file that cannot be read is kept as .bak, never silently replaced.
TEST_F(ObjectStoreTest, UnreadableFileIsKeptAsBackup)
{
    // Three ways to be unreadable: well-formed XML with a different root element, a file of zero
    // bytes, and an element that is never closed.
    struct Row {
        const char* name;
        QByteArray content;
    } rows[] = {
        { "wrongroot", "<Other version=\"2\"><devices Count=\"1\"/></Other>" },
        { "empty", "" },
        { "malformed", "<ObjectStore version=\"2\"><devices Count=\"1\">" },
    };
    for (const Row& r : rows) {
        const QString file = path(r.name);
        qztest::writeFile(file, r.content);
        // Cleared so that each row is judged by its own messages.
        logLines.clear();
        TTestGlobals g;
        fillGlobals(g);
        EXPECT_FALSE(LoadObjectFromFile(&g, QStringLiteral("vrkglobals"), file)) << r.name;
        // Saving succeeds although loading failed: the old content moves aside and a new file is
        // started with this object.
        ASSERT_TRUE(SaveObjectToFile(&g, QStringLiteral("vrkglobals"), file, logger)) << r.name;
        EXPECT_TRUE(
            logged(QStringLiteral("ERROR: File %1 failed to load, recreate at format version 2. Failure: ").arg(file)))
            << r.name;
        EXPECT_TRUE(logged(QStringLiteral("als %1.bak aufbewahrt").arg(file))) << r.name;
        // Compared byte for byte, so even the empty file must leave an empty backup.
        EXPECT_EQ(qztest::readFile(file + QStringLiteral(".bak")), r.content) << r.name;
        EXPECT_EQ(pythonAttributes(file, "."), QStringLiteral("ObjectStore 2 version=2"));
        TTestGlobals back;
        ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("vrkglobals"), file));
        EXPECT_EQ(back.m_beta, 5);
    }
}

TEST_F(ObjectStoreTest, CollectionsWriteCountAndItems)
{
    TTestWithCollection c;
    c.m_title = QStringLiteral("Liste");
    for (int i = 0; i < 3; ++i) {
        // Add returns the item under a more general type. The static cast is unchecked, so it
        // holds only while this collection creates TTestItem objects.
        auto* it = static_cast<TTestItem*>(c.Items()->Add());
        it->m_name = QStringLiteral("n%1").arg(i);
        it->m_value = i + 0.5;
    }
    ASSERT_TRUE(SaveObjectToFile(&c, QStringLiteral("coll"), path("c.xml")));
    QByteArray out;
    // Prints the stored count, the number of Item elements actually there and their names. The
    // same script runs again after the deletion.
    const QString count = QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
e = ET.parse(sys.argv[1]).getroot().find('coll/Items')
print(e.get('Count'), len(e.findall('Item')), ','.join(i.get('Name') for i in e.findall('Item')))
)");
    ASSERT_EQ(qztest::runPython(count, { path("c.xml") }, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("3 3 n0,n1,n2"));

    TTestWithCollection back;
    ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("coll"), path("c.xml")));
    ASSERT_EQ(back.Items()->Count(), 3);
    EXPECT_EQ(back.item(2)->m_name, QStringLiteral("n2"));
    EXPECT_EQ(back.item(2)->m_value, 2.5);

    // Deletes from the end, so the second index is still right after the first deletion. The
    // following save must also remove the two surplus Item elements; left behind, they would give
    // "1 3 n0,n1,n2".
    c.Items()->Delete(2);
    c.Items()->Delete(1);
    ASSERT_TRUE(SaveObjectToFile(&c, QStringLiteral("coll"), path("c.xml")));
    ASSERT_EQ(qztest::runPython(count, { path("c.xml") }, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("1 1 n0"));

    // "Count" above the number of "Item" elements gives only the items present.
    qztest::writeFile(path("short.xml"),
        "<ObjectStore version=\"2\"><coll><Items Count=\"3\"><Item Name=\"x\"/>"
        "<Item Name=\"y\"/></Items></coll></ObjectStore>");
    // The target still holds three items from the earlier load, so a count of 2 also shows that
    // they were replaced.
    ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("coll"), path("short.xml")));
    ASSERT_EQ(back.Items()->Count(), 2);
    EXPECT_EQ(back.item(1)->m_name, QStringLiteral("y"));
}

TEST_F(ObjectStoreTest, ProviderListRecreatesItemsByClass)
{
    // The list takes ownership through unique_ptr, and both pointers are empty after the moves;
    // the fields therefore have to be set first.
    TTestWithDevices d;
    auto plain = std::make_unique<TTestDevice>();
    plain->m_address = QStringLiteral("127.0.0.1");
    auto logger2 = std::make_unique<TTestLogger>();
    logger2->m_address = QStringLiteral("127.0.0.2");
    logger2->m_channels = 16;
    d.Devices()->Add(std::move(plain));
    d.Devices()->Add(std::move(logger2));
    ASSERT_TRUE(SaveObjectToFile(&d, QStringLiteral("devs"), path("d.xml")));
    QByteArray out;
    // Each entry is a Provider element with the Kind as an attribute and the object itself in an
    // Item child. The kind is what lets loading pick the class.
    ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
e = ET.parse(sys.argv[1]).getroot().find('devs/Devices')
print(e.get('Count'), ','.join(p.get('Kind') + ':' + p.find('Item').get('Address') for p in e.findall('Provider')))
)"),
                  { path("d.xml") }, &out),
        0);
    EXPECT_EQ(out.trimmed(), QByteArray("2 plain:127.0.0.1,logger:127.0.0.2"));

    TTestWithDevices back;
    back.Devices()->Add(std::make_unique<TTestDevice>()); // replaced: no merge
    ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("devs"), path("d.xml"), logger));
    ASSERT_EQ(back.Devices()->Count(), 2);
    EXPECT_EQ(back.Devices()->device(0)->kind(), QStringLiteral("plain"));
    // The cast gives null if the entry was created as a plain device, and the assertion stops the
    // test before the pointer is used.
    auto* l = qobject_cast<TTestLogger*>(back.Devices()->device(1));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->m_channels, 16);
    // Stands at 1 after two items were loaded, so it follows the list as a whole and not the
    // single items.
    EXPECT_EQ(back.Devices()->providedAll, 1);
    EXPECT_TRUE(logged(QStringLiteral("GetVarObjectListXML:Devices:(Re)Create all items")));

    // With merging on, a second load of the same file must not double the list to four. The
    // address is cleared first, so finding it again proves that the file was applied.
    back.Devices()->SetMergeWithImport(true);
    back.Devices()->device(0)->m_address.clear();
    ASSERT_TRUE(LoadObjectFromFile(&back, QStringLiteral("devs"), path("d.xml")));
    EXPECT_EQ(back.Devices()->Count(), 2);
    EXPECT_EQ(back.Devices()->device(0)->m_address, QStringLiteral("127.0.0.1"));
}

TEST_F(ObjectStoreTest, ReadFailuresReachTheHandlerOrTheLog)
{
    qztest::writeFile(path("bad.xml"),
        "<ObjectStore version=\"2\"><g Beta=\"fünf\" Name=\"ok\" ReadOnly=\"1\" "
        "Active=\"vielleicht\"/></ObjectStore>");
    // The handler sees each failure and can stop the object there (properties go Active, Beta, Name).
    QStringList failures;
    TTestGlobals g;
    TqzXMLObjectStore store(QStringLiteral("ObjectStore"), 2);
    store.LoadFromFile(path("bad.xml"));
    // Active fails first and leaves doBreak false; Beta is the second failure and sets it to true.
    // Name would have been readable but is never reached.
    store.OnObjectReadException = [&](const QString& m, bool& doBreak) {
        failures << m;
        doBreak = failures.size() == 2;
    };
    store.GetObject(QStringLiteral("g"), &g);
    EXPECT_EQ(failures,
        (QStringList { QStringLiteral("Fehler beim Lesen:Invalid property value.:g.Active"),
            QStringLiteral("Fehler beim Lesen:Invalid property value.:g.Beta") }));
    EXPECT_TRUE(g.m_name.isEmpty()); // broken off before Name

    // A read-only property in the file is not assigned and not reported.
    TTestPersist p;
    qztest::writeFile(path("ro.xml"), "<ObjectStore version=\"2\"><p ReadOnly=\"1\"/></ObjectStore>");
    // Emptied because the handler below appends to the same list, and the check after it expects
    // no entry at all.
    failures.clear();
    TqzXMLObjectStore ro(QStringLiteral("ObjectStore"), 2);
    ro.LoadFromFile(path("ro.xml"));
    ro.OnObjectReadException = [&](const QString& m, bool&) { failures << m; };
    ro.GetObject(QStringLiteral("p"), &p);
    EXPECT_TRUE(failures.isEmpty());
    // The getter still gives 7 although the file says 1.
    EXPECT_EQ(p.ReadOnly(), 7);

    // Without a handler the failures go to the program log and the walk goes on.
    QStringList warnings;
    {
        // The block limits the listener's life: its lambda refers to warnings, and it is gone
        // before that list is checked.
        TqzLoggerListener listener;
        listener.OnAddLogMessageLevelSender = [&](const QString& s, TqzLogMessageLevel level, const QString& sender) {
            if (level == lml_warning && sender == QStringLiteral("TqzXMLObjectStore"))
                warnings << s;
        };
        TTestGlobals h;
        ASSERT_TRUE(LoadObjectFromFile(&h, QStringLiteral("g"), path("bad.xml")));
        // Name comes after both failing properties, so reading it shows that the loop went on.
        EXPECT_EQ(h.m_name, QStringLiteral("ok"));
    }
    EXPECT_TRUE(warnings.contains(QStringLiteral("Fehler beim Lesen:Invalid property value.:g.Beta")))
        << warnings.join(QLatin1Char('|')).toStdString();
}

TEST_F(ObjectStoreTest, RegistriesExcludeAndRenameProperties)
{
    // Both registrations have to come before the load that uses them. The second one is in lower
    // case and still applies to TTestGlobals and Ratio.
    RegisterFormerPropertyNames(QStringLiteral("TTestGlobals"), QStringLiteral("Name"), { QStringLiteral("Caption") });
    RegisterExcludeProperty(QStringLiteral("ttestglobals"), QStringLiteral("ratio"), exP_Set | exP_Get);
    qztest::writeFile(path("old.xml"), "<ObjectStore version=\"2\"><g Caption=\"alt\" Ratio=\"3\"/></ObjectStore>");
    TTestGlobals g;
    ASSERT_TRUE(LoadObjectFromFile(&g, QStringLiteral("g"), path("old.xml"), logger));
    EXPECT_EQ(g.m_name, QStringLiteral("alt"));
    // The file offers 3, but the exclusion covers reading, so the initial value stays; the missing
    // attribute after the save shows that it covers writing too.
    EXPECT_EQ(g.m_ratio, 0.0);
    EXPECT_TRUE(logged(QStringLiteral("=Name reading from former name Caption")));
    // Goes to a new file, so the attributes come from this save alone: the value read as Caption
    // is written as Name.
    ASSERT_TRUE(SaveObjectToFile(&g, QStringLiteral("g"), path("new.xml")));
    const QString attrs = pythonAttributes(path("new.xml"), "g");
    EXPECT_TRUE(attrs.contains(QStringLiteral("Name=alt")));
    EXPECT_FALSE(attrs.contains(QStringLiteral("Ratio")));
}
