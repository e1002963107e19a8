// The SENT configuration file: the committed golden file, a round trip read back by an
// independent XML reader (python3 xml.etree), and the loader's rules for odd files.

#include "base/qzException.h"
#include "qz/qzApps/core/qzNuvoSentConfigFile.h"
#include "support/testutil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The path starts at the source tree, so the tests find the fixtures from whatever directory they
// run in.
QString fixture(const QString& name)
{
    return QStringLiteral(QZ_SOURCE_ROOT "/tests/qz/qzApps/core/sent/fixtures/") + name;
}

// One sensor with a slow channel and a fast channel of two bit fields, and a second, empty one.
void fill(TqzSentConfig& c)
{
    c.Name = QStringLiteral("Prüfstand");
    c.SensorType = QStringLiteral("Druck");
    c.Description = QStringLiteral("zwei Sensoren");
    auto s = std::make_unique<TqzSentSensor>();
    s->SensorID = 3;
    // A new sensor is secure, as the second one below shows in the saved file, so this value has
    // to be set to differ from the default.
    s->SetSecure(false);
    auto slow = std::make_unique<TqzSentSlowChannel>();
    slow->Name = QStringLiteral("Temperatur");
    slow->YUnit = QStringLiteral("°C");
    slow->ChannelID = 35;
    slow->Offset = -40;
    slow->ScaleFactor = 0.125;
    slow->PrefixSign = UNSIGNED;
    // Goes behind the nine status channels the sensor already has, to index 9; the fast channel
    // follows at index 10. The editing test relies on these places.
    s->ChannelList.push_back(std::move(slow));
    auto fast = std::make_unique<TqzSentFastChannel>();
    // Field 0 has 12 bits from bit 0, field 1 has 8 bits from bit 4. Field 1 also carries NaN and
    // minus infinity, to pin down how the file spells them: NaN and -INF.
    for (int i = 0; i < 2; ++i) {
        auto sub = std::make_unique<TqzSentFastSubChannel>(fast.get());
        sub->Name = QStringLiteral("Feld%1").arg(i);
        sub->YUnit = QStringLiteral("bar");
        sub->ScaleFactor = i == 0 ? 0.002 : std::nan("");
        sub->Offset = i == 0 ? 0.5 : -INFINITY;
        sub->BitCount = 12 - 4 * i;
        sub->StartBit = 4 * i;
        sub->PrefixSign = i == 0 ? SIGNED : ASCII;
        fast->SubChannels.push_back(std::move(sub));
    }
    s->ChannelList.push_back(std::move(fast));
    c.SensorList.push_back(std::move(s));
    c.SensorList.push_back(std::make_unique<TqzSentSensor>());
    c.SensorList.back()->SensorID = 31;
}

// Each test gets its own temporary directory, which is removed with the fixture, so files of one
// test cannot reach another.
class SentConfigTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(SentConfigTest, SavedFileMatchesTheGoldenFileAndAnIndependentReader)
{
    TqzSentConfig c;
    fill(c);
    ASSERT_TRUE(TqzSentConfig::SaveToFile(path("a.xml"), c));
    const QByteArray saved = qztest::readFile(path("a.xml"));
    // With the variable set, the golden file is rewritten first and the comparison below compares
    // the output with itself. The Python check then remains as the independent test of the
    // content.
    if (qEnvironmentVariableIsSet("QZ_UPDATE_GOLDEN"))
        qztest::writeFile(fixture("golden.xml"), saved);
    EXPECT_EQ(saved.toStdString(), qztest::readFile(fixture("golden.xml")).toStdString());

    // The raw string hands the backslash escape for the degree sign to Python untouched. The
    // script compares attribute lists, not just values, so the order in which attributes are
    // written counts as part of the format. The 11 channels are the nine status channels, which
    // carry nothing but their type, then the slow channel (type 0) and the fast one (type 1).
    const char* script = R"PY(
import sys, xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1]).getroot()
assert r.tag == "SENT-Configuration" and r.get("version") == "2", r.attrib
assert [e.tag for e in r] == ["Name", "SensorType", "Description", "ConfigVersion", "Sensors"]
assert r.find("ConfigVersion").text == "1"
ss = r.find("Sensors")
assert ss.get("Count") == "2" and len(ss) == 2
s = ss[0]
assert s.attrib == {"ID": "3", "Secure": "false"}, s.attrib
ch = s.find("Channels")
assert ch.get("Count") == "11" and len(ch) == 11
assert [c.get("Type") for c in ch] == ["3", "4", "7", "2", "8", "10", "12", "11", "9", "0", "1"]
assert all(list(c.attrib) == ["Type"] for c in ch[:9])
slow = ch[9]
assert list(slow.attrib) == ["Type", "Name", "Unit", "ID", "Offset", "Factor", "PrefixSign"], list(slow.attrib)
assert (slow.get("Name"), slow.get("Unit"), slow.get("ID"), slow.get("Offset"), slow.get("Factor"), slow.get("PrefixSign")) == ("Temperatur", "\u00b0C", "35", "-40", "0.125", "1")
fast = ch[10]
assert fast.get("Count") == "2" and [f.tag for f in fast] == ["FastSub", "FastSub"]
assert list(fast[0].attrib) == ["Name", "Offset", "Unit", "Factor", "BitCount", "StartBit", "PrefixSign"]
assert [fast[0].get(k) for k in ("Offset", "Factor", "BitCount", "StartBit")] == ["0.5", "0.002", "12", "0"]
assert [fast[1].get(k) for k in ("Offset", "Factor", "PrefixSign")] == ["-INF", "NaN", "2"]
assert ss[1].get("ID") == "31" and ss[1].get("Secure") == "true" and len(ss[1].find("Channels")) == 9
print("ok")
)PY";
    QProcess py;
    // With -c the argument after the script becomes sys.argv[1], the file to check.
    py.start(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromUtf8(script), path("a.xml") });
    // False when python3 could not be started or needs more than 20 seconds; the exit code would
    // mean nothing then.
    ASSERT_TRUE(py.waitForFinished(20000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

TEST_F(SentConfigTest, GoldenFileLoadsBackAndSavesIdentically)
{
    TqzSentConfig c;
    ASSERT_TRUE(TqzSentConfig::LoadFromFile(fixture("golden.xml"), c));
    EXPECT_EQ(c.Name, "Prüfstand");
    EXPECT_EQ(c.FileName(), fixture("golden.xml"));
    ASSERT_EQ(c.SensorList.size(), 2u);
    TqzSentSensor* s = c.FindSensorByID(3);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->Secure());
    // The status channels are not doubled by the load.
    EXPECT_EQ(s->ChannelList.size(), 11u);
    EXPECT_EQ(c.SensorList[1]->ChannelList.size(), 9u);
    TqzSentSlowChannel* slow = nullptr;
    ASSERT_TRUE(c.GetSlowChannelByID(3, 35, slow));
    EXPECT_EQ(slow->YUnit, "°C");
    EXPECT_EQ(slow->PrefixSign, UNSIGNED);
    // The CRC channel is not among the 11 entries of the file; it has to exist again after
    // loading, linked to its slow channel.
    EXPECT_TRUE(slow->CRCChannel && slow->CRCChannel->ChannelType == ctCRC);
    EXPECT_FALSE(c.GetSlowChannelByID(3, 36, slow));
    ASSERT_EQ(s->FastChannels().size(), 1u);
    const auto& subs = s->FastChannels()[0]->SubChannels;
    ASSERT_EQ(subs.size(), 2u);
    // The parent link is not stored in the file either, so the loader has to set it for each
    // field.
    EXPECT_EQ(subs[1]->ParentChannel, s->FastChannels()[0]);
    // NaN is unequal even to itself, so an equality check would fail here.
    EXPECT_TRUE(std::isnan(subs[1]->ScaleFactor));
    EXPECT_EQ(subs[1]->Offset, -INFINITY);
    EXPECT_EQ(subs[1]->PrefixSign, ASCII);
    ASSERT_TRUE(TqzSentConfig::SaveToFile(path("b.xml"), c));
    // Byte equality after load and save shows that nothing the format stores is lost or respelled,
    // the special numbers included.
    EXPECT_EQ(qztest::readFile(path("b.xml")), qztest::readFile(fixture("golden.xml")));
}

TEST_F(SentConfigTest, LoaderRulesForOddFiles)
{
    // Leaves out ConfigVersion and the closing tag: the cases bring their own version or none, and
    // the loop closes the document.
    const QByteArray head
        = R"(<?xml version="1.0"?><SENT-Configuration version="2"><Name>N</Name><SensorType/><Description/>)";
    // One odd file and what loading it must give. The channel count is checked just for cases that
    // expect a sensor.
    struct Case {
        const char* name;
        QByteArray body;
        bool result;
        int sensors;
        int channelsOfFirst;
        int sign; // PrefixSign of the first slow channel, -1: none expected
    };
    // A count of 9 means the sensor has its built-in status channels and nothing from the file; 10
    // means one channel was added. Most bodies lack ConfigVersion or the Count attributes, and the
    // loader accepts that. The last case also shows that an element under Sensors is read as a
    // sensor whatever its tag.
    const std::vector<Case> cases {
        { "no sensors", "<ConfigVersion>1</ConfigVersion><Sensors Count=\"0\"/>", true, 0, 0, -1 },
        { "version 2", "<ConfigVersion>2</ConfigVersion><Sensors><Sensor ID=\"1\" Secure=\"true\"/></Sensors>", false,
            0, 0, -1 },
        { "version abc counts as 1",
            "<ConfigVersion>abc</ConfigVersion><Sensors><Sensor ID=\"1\" Secure=\"true\"/></Sensors>", true, 1, 9, -1 },
        { "status types add nothing",
            "<Sensors><Sensor ID=\"1\" Secure=\"true\"><Channels><Channel Type=\"2\"/><Channel Type=\"9\"/><Channel "
            "Type=\"13\"/></Channels></Sensor></Sensors>",
            true, 1, 9, -1 },
        { "slow without PrefixSign is signed",
            "<Sensors><Sensor ID=\"1\" Secure=\"true\"><Channels><Channel Type=\"0\" Name=\"S\" Unit=\"\" ID=\"4\" "
            "Offset=\"0\" Factor=\"1\"/></Channels></Sensor></Sensors>",
            true, 1, 10, SIGNED },
        // A file lacking parts loads what it can (and says so in the log).
        { "no Sensors element", "", true, 0, 0, -1 },
        { "no Channels, no attributes",
            "<Sensors><Sensor/><Other ID=\"2\"><Channels><Channel Type=\"0\"/></Channels></Other></Sensors>", true, 2,
            9, -1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        qztest::writeFile(path("c.xml"), head + k.body + "</SENT-Configuration>");
        TqzSentConfig c;
        EXPECT_EQ(TqzSentConfig::LoadFromFile(path("c.xml"), c), k.result);
        // Holds for the refused version 2 as well: the header is read before the version is
        // judged, so a false result can leave the configuration partly filled.
        EXPECT_EQ(c.Name, "N");
        ASSERT_EQ(int(c.SensorList.size()), k.sensors);
        if (k.sensors > 0)
            EXPECT_EQ(int(c.SensorList[0]->ChannelList.size()), k.channelsOfFirst);
        if (k.sign >= 0) {
            TqzSentSlowChannel* slow = nullptr;
            // Sensor 1 and channel 4 are the ids used in the case with a sign; a further case of
            // this kind needs the same ids.
            ASSERT_TRUE(c.GetSlowChannelByID(1, 4, slow));
            EXPECT_EQ(int(slow->PrefixSign), k.sign);
        }
    }
    // A second sensor lacking its channels got its slow channel in the case above.
    TqzSentConfig c;
    // Reads the file the last case of the loop left behind, so that case must stay last.
    ASSERT_TRUE(TqzSentConfig::LoadFromFile(path("c.xml"), c));
    EXPECT_EQ(c.SensorList[1]->SensorID, 2);
    // Nine status channels and the slow one, which was accepted with no attribute but its type.
    EXPECT_EQ(c.SensorList[1]->ChannelList.size(), 10u);

    // Missing file: false, untouched. Empty file, another document, no header: raised.
    TqzSentConfig untouched;
    // A marker that a load touching the object would overwrite.
    untouched.Name = QStringLiteral("bleibt");
    EXPECT_FALSE(TqzSentConfig::LoadFromFile(path("fehlt.xml"), untouched));
    EXPECT_EQ(untouched.Name, "bleibt");
    // The third document has the right root and version but neither SensorType nor Description.
    // Callers therefore have to handle two kinds of failure, a false result and an exception.
    for (const QByteArray& bad : { QByteArray(), QByteArray("<Other version=\"2\"/>"),
             QByteArray("<SENT-Configuration version=\"2\"><Name/></SENT-Configuration>") }) {
        qztest::writeFile(path("bad.xml"), bad);
        TqzSentConfig b;
        EXPECT_THROW(TqzSentConfig::LoadFromFile(path("bad.xml"), b), qz::Exception) << bad.toStdString();
    }
}

TEST_F(SentConfigTest, SensorAndChannelEditing)
{
    TqzSentConfig c;
    fill(c);
    TqzSentSensor* s = c.FindSensorByID(3);
    int events = 0;
    // Adds 100 for a wrong sender, so a total of 1 proves a single call with the right one.
    // Setting false again changes nothing and raises no event; the switch to true does.
    s->OnChangeSecureValue = [&](TqzSentSensor* sender) { events += sender == s ? 1 : 100; };
    s->SetSecure(false);
    s->SetSecure(true);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(s->FastChannelCount(), 1);
    EXPECT_EQ(s->HighLevelChannel(), s->ChannelList[0].get());
    EXPECT_EQ(s->MSNChannel(), s->ChannelList[8].get());

    // A sensor object of the same id but outside the configuration still finds "its" sensor;
    // an id the configuration lacks finds nothing.
    TqzSentSensor stranger;
    stranger.SensorID = 9;
    // The sensor is looked up by its id, not by its address. Id 9 is not in the configuration, so
    // the channel stays although it exists in sensor 3.
    EXPECT_FALSE(c.DeleteChannel(&stranger, s->ChannelList[9].get()));
    TqzSentFastSubChannel* sub = s->FastChannels()[0]->SubChannels[1].get();
    // Deleting a bit field removes it from its fast channel, which itself stays in the list. The
    // pointer sub must not be used afterwards.
    EXPECT_TRUE(c.DeleteChannel(s, sub));
    EXPECT_EQ(s->FastChannels()[0]->SubChannels.size(), 1u);
    // Index 9 is the slow channel, so the list shrinks from 11 to 10.
    EXPECT_TRUE(c.DeleteChannel(s, s->ChannelList[9].get()));
    EXPECT_EQ(s->ChannelList.size(), 10u);
    // Destroys the sensor that s points to, so the checks below go through the configuration and
    // the id.
    EXPECT_TRUE(c.DeleteSensor(s));
    EXPECT_FALSE(c.FindSensorByID(3));
    EXPECT_EQ(c.SensorList.size(), 1u);

    // The directory d does not exist yet and has to be created along with the file.
    ASSERT_TRUE(TqzSentConfig::CreateDefaultConfigFile(path("d/default.xml")));
    TqzSentConfig d;
    EXPECT_TRUE(TqzSentConfig::LoadFromFile(path("d/default.xml"), d));
    EXPECT_EQ(d.Name, "Sent-Konfig");
    EXPECT_TRUE(d.SensorList.empty());
}

} // namespace
