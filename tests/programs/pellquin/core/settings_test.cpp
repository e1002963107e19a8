// Connection profiles: the settings file round trip with nested output lists, export and import,
// the protected access token, defaults, value texts and the check of output lists.

#include "programs/pellquin/core/qzPellquinPlayer.h"
#include "programs/pellquin/core/qzPellquinSettings.h"

#include "base/qzFormatSettings.h"
#include "programs/pellquin/core/pellquinConsts.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

// Every stored property of a profile and its lists, as text, for comparing models.
QStringList describe(const TPellquinSetting& s)
{
    // Flattens a profile into texts in a fixed order, so one EXPECT_EQ compares everything and a
    // failure shows the element that differs. Both sides pass through here, so a property added to
    // the profile but not to this list would be lost by the file without any test noticing.
    QStringList out { s.Name(), s.Server(), s.DeviceID(), s.UserName(), s.Password(), s.TelemetryURL(),
        s.AttributesURL(), QString::number(s.Interval()), s.SSL() ? "SSL" : "plain",
        QString::number(s.ConnectionTimeoutSeconds()), QString::number(s.ReconnectIntervalHours()) };
    // The "--" in front of each list keeps the two apart: without it an entry that moved from the
    // end of the telemetry list to the start of the attribute list would give the same texts.
    for (const TMQTTChannels* list : { s.TelemetryChannels(), s.AttributeChannels() }) {
        out << QStringLiteral("--");
        for (int i = 0; i < list->Count(); ++i) {
            const TMQTTChannel* c = list->Items(i);
            // The integer fills %1 first; the call with three strings then fills %2 to %4 in one
            // pass, so a percent sign inside a channel name is not taken for a place marker. The
            // value counts for manual entries only; for the other kinds an empty text stands in
            // its place.
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(int(c->ChannelType()))
                       .arg(c->ChannelName(), c->Active() ? "on" : "off",
                           c->ChannelType() == mcdtManual ? c->Value() : "");
        }
    }
    return out;
}

// Each value set here differs from the default of a new profile (interval 2.5 against 0, timeout 7
// against 5, reconnect 3 against 12, SSL on against off), so a property that gets lost on the way
// through a file shows up as its default in the comparison.
void fill(TPellquinSetting& s, const QString& name)
{
    s.SetName(name);
    s.SetServer(QStringLiteral("broker.local"));
    s.SetDeviceID(QStringLiteral("pump-7"));
    // The tests search the written files for exactly this text. If it changes here, their
    // contains() calls must change too, or the checks that it is absent would pass without testing
    // anything.
    s.SetUserName(QStringLiteral("A1b2C3-token"));
    s.SetTelemetryURL(QStringLiteral("t/1"));
    s.SetAttributesURL(QStringLiteral("a/1"));
    s.SetInterval(2.5);
    s.SetSSL(true);
    s.SetConnectionTimeoutSeconds(7);
    s.SetReconnectIntervalHours(3);
    // The two lists together hold one entry of each of the three kinds used in these tests: file
    // channel, internal value and manual text.
    s.TelemetryChannels()->AddChannel(mcdtChannel, QStringLiteral("Speed"));
    s.TelemetryChannels()->AddChannel(mcdtInternal, QStringLiteral("UsedMemory"));
    // The umlaut and the quotes make the value depend on correct encoding and on escaping inside
    // an XML attribute.
    s.AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("Zürich \"Nord\""));
    // New entries start active, so only an inactive one proves that the flag is stored.
    s.AttributeChannels()->Items(0)->SetActive(false);
}

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder and
// file names may repeat between tests.
class PellquinSettings : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

TEST_F(PellquinSettings, RoundTripKeepsProfilesAndListsAndProtectsTheToken)
{
    TPellquinSettings saved;
    fill(*saved.AddSetting(), QStringLiteral("Profil A"));
    // The second profile has only a name: it covers default values and two empty lists, and shows
    // that the entries of the first profile do not leak into the next one.
    TPellquinSetting* b = saved.AddSetting();
    b->SetName(QStringLiteral("Profil B"));
    ASSERT_TRUE(saved.SaveToFile(path("default.settings.xml")));

    TPellquinSettings loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path("default.settings.xml")));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(describe(*loaded.Items(0)), describe(*saved.Items(0)));
    EXPECT_EQ(describe(*loaded.Items(1)), describe(*saved.Items(1)));

    const QByteArray xml = qztest::readFile(path("default.settings.xml"));
    EXPECT_TRUE(xml.contains("MQTTSETTINGS"));
    EXPECT_FALSE(xml.contains("A1b2C3-token")) << "the access token is never stored in clear";
    // The absence of the clear text alone would also hold if the token had been dropped; the
    // prefix shows that it was written in its protected form.
    EXPECT_TRUE(xml.contains("UserName=\"enc:v1:"));
    EXPECT_TRUE(xml.contains("ChannelType=\"mcdtInternal\"")) << "kinds are stored by name";
}

TEST_F(PellquinSettings, ExportAndImportOneProfile)
{
    TPellquinSettings settings;
    TPellquinSetting* a = settings.AddSetting();
    fill(*a, QStringLiteral("Profil A"));
    TPellquinSettings::ExportSetting(*a, path("export.xml"));
    const QByteArray xml = qztest::readFile(path("export.xml"));
    EXPECT_TRUE(xml.contains("MQTTSETTING"));
    // "MQTTSETTING" is also the beginning of "MQTTSETTINGS", so the check above would accept a
    // whole settings file. This one makes sure that a single profile was written without the list
    // around it.
    EXPECT_FALSE(xml.contains("MQTTSETTINGS"));
    EXPECT_FALSE(xml.contains("A1b2C3-token"));

    // Importing appends: the profile of the same name stays in place and the count goes from 1 to
    // 2.
    TPellquinSetting* imported = settings.ImportSetting(path("export.xml"));
    ASSERT_EQ(settings.Count(), 2);
    EXPECT_EQ(describe(*imported), describe(*a));

    // A file of another program holds no profile: refused, nothing added.
    qztest::writeFile(path("other.xml"), "<ObjectStore version=\"2\"><OTHER/></ObjectStore>");
    EXPECT_THROW(settings.ImportSetting(path("other.xml")), qz::Exception);
    EXPECT_THROW(settings.ImportSetting(path("missing.xml")), qz::Exception);
    EXPECT_EQ(settings.Count(), 2);
}

TEST_F(PellquinSettings, ImportedPasswordIsNeverKeptAndAPlainTokenIsProtectedAtTheNextSave)
{
    // The token stands here without the "enc:v1:" prefix and the file carries a password. The
    // token is taken over as it is, the password is dropped on import, and the next save writes
    // the token protected and the password attribute empty.
    qztest::writeFile(path("old.xml"),
        "<ObjectStore version=\"2\"><MQTTSETTING Name=\"alt\" Server=\"h\" DeviceID=\"d\" UserName=\"plaintoken\" "
        "Password=\"geheim\" Interval=\"1\"/></ObjectStore>");
    TPellquinSettings settings;
    TPellquinSetting* s = settings.ImportSetting(path("old.xml"));
    EXPECT_EQ(s->UserName(), QStringLiteral("plaintoken"));
    EXPECT_TRUE(s->Password().isEmpty());
    ASSERT_TRUE(settings.SaveToFile(path("saved.xml")));
    const QByteArray xml = qztest::readFile(path("saved.xml"));
    EXPECT_FALSE(xml.contains("geheim"));
    EXPECT_FALSE(xml.contains("plaintoken"));
    EXPECT_TRUE(xml.contains("Password=\"\""));
}

TEST_F(PellquinSettings, DefaultsOfNewProfilesAndEntries)
{
    TPellquinSettings settings;
    TPellquinSetting* s = settings.AddSetting();
    EXPECT_EQ(s->Interval(), 0.0) << "publishes nothing until an interval is entered";
    EXPECT_EQ(s->DeviceID(), QStringLiteral("default"));
    EXPECT_EQ(s->TelemetryURL(), QStringLiteral("v1/devices/me/telemetry"));
    EXPECT_EQ(s->AttributesURL(), QStringLiteral("v1/devices/me/attributes"));
    EXPECT_FALSE(s->SSL());
    EXPECT_EQ(s->ConnectionTimeoutSeconds(), 5.0);
    EXPECT_EQ(s->ReconnectIntervalHours(), 12.0);
    // Manual entries added with an empty name get a numbered one, so two in a row come out as
    // Value_1 and Value_2 and stay distinguishable.
    TMQTTChannel* first = s->TelemetryChannels()->AddChannel(mcdtManual, QString());
    TMQTTChannel* second = s->TelemetryChannels()->AddChannel(mcdtManual, QString());
    EXPECT_EQ(first->ChannelName(), QStringLiteral("Value_1"));
    EXPECT_EQ(second->ChannelName(), QStringLiteral("Value_2"));
    EXPECT_TRUE(first->Active());
    EXPECT_EQ(first->ChannelType(), mcdtManual);
}

TEST(PellquinValues, ValueTextTable)
{
    // The expected texts take the exponent form only where it is shorter: 1e9 has three characters
    // against ten digits, while -0.00225 is as long as -2.25e-3 and stays plain.
    // 0.30000000000000004 needs its 17 significant digits, since fewer would read back as a
    // neighbouring double.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { 12.5, "12.5" },
        { -0.05, "-0.05" },
        { 0, "0" },
        { 123456.789012345, "123456.789012345" },
        { 1e9, "1e9" },
        { 2654435761.0, "2654435761" },
        { -2000000100.0, "-2000000100" },
        { 0.30000000000000004, "0.30000000000000004" },
        { -2.25e-3, "-0.00225" },
    };
    // German formats write a decimal comma, which would break a JSON number. The scope lasts to
    // the end of the test, so the second loop runs under it as well.
    const qz::FormatSettings german = qz::FormatSettings::german();
    qz::ScopedFormatSettings scoped(german); // "." whatever the locale
    for (const auto& c : cases)
        EXPECT_EQ(MQTTValueText(c.value), QString::fromLatin1(c.text)) << c.value;
    // Every finite double is a JSON number that reads back as itself.
    for (double v : { 5e-324, -5e-324, 2.2250738585072014e-308 / 3, 1.7976931348623157e308, 1.5e12, 1e-9, 1.0 / 3 }) {
        // The values include the smallest and the largest finite double and one below the normal
        // range. They are compared exactly, because a tolerance would hide a lost last digit.
        const QString text = MQTTValueText(v);
        EXPECT_TRUE(TPellquinPlayer::IsJsonNumber(text)) << text.toStdString();
        EXPECT_EQ(std::strtod(text.toLatin1().constData(), nullptr), v) << text.toStdString();
    }
    // JSON has no number for these: they go as texts.
    EXPECT_FALSE(TPellquinPlayer::IsJsonNumber(MQTTValueText(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(TPellquinPlayer::IsJsonNumber(MQTTValueText(std::numeric_limits<double>::infinity())));
}

TEST(PellquinValues, MakeValidVariableName)
{
    // The outer blanks are cut off, the inner blank becomes "_", and the brackets and the slash
    // disappear: "Drehzahl (1/min)" gives "Drehzahl_1min". Umlauts and hyphens stay, as the next
    // case shows.
    EXPECT_EQ(pellquin::MakeValidVariableName(QStringLiteral("  Drehzahl (1/min) ")), QStringLiteral("Drehzahl_1min"));
    EXPECT_EQ(pellquin::MakeValidVariableName(QStringLiteral("Öl-Temp 2")), QStringLiteral("Öl-Temp_2"));
    EXPECT_EQ(pellquin::MakeValidVariableName(QStringLiteral("\"x\";[y]")), QStringLiteral("xy"));
}

TEST(PellquinValues, CheckingListsFollowsTheLoadedFile)
{
    TqzDataFiler file;
    auto speed = qz::createVariable<TqzChannelXY>();
    speed->SetName(QStringLiteral("Speed"));
    // The raw pointer is taken before the move, because afterwards the file owns the channel and
    // the local unique_ptr is empty. It may be used as long as the channel stays in the file.
    TqzChannelXY* speedRaw = speed.get();
    file.Add(std::move(speed));
    auto other = qz::createVariable<TqzChannelXY>();
    other->SetName(QStringLiteral("SPEED"));
    file.Add(std::move(other));

    TMQTTChannels list;
    TMQTTChannel* fromFile = list.AddChannel(mcdtChannel, QStringLiteral("speed"));
    TMQTTChannel* missing = list.AddChannel(mcdtChannel, QStringLiteral("rpm"));
    TMQTTChannel* manual = list.AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    // Switched off beforehand, so that the check after CheckChannels proves the entry was turned
    // on and did not just stay active.
    manual->SetActive(false);
    list.CheckChannels(&file);
    EXPECT_TRUE(fromFile->Active());
    EXPECT_FALSE(missing->Active());
    EXPECT_TRUE(manual->Active()) << "checking makes every other entry active";
    EXPECT_EQ(file.ChannelsByName(QStringLiteral("speed")), speedRaw) << "the first of two case variants";

    // A file channel renamed away turns its entry inactive; without a file none is active.
    speedRaw->SetName(QStringLiteral("Velocity"));
    // Index 1 is "SPEED". It has to go as well, since names are compared without regard to case
    // and the entry "speed" would otherwise still find it after the first channel is renamed.
    file.Extract(1);
    list.CheckChannels(&file);
    EXPECT_FALSE(fromFile->Active());
    // Set back to active, so that the next result comes from the check without a file and is not
    // left over from the one before.
    fromFile->SetActive(true);
    list.CheckChannels(nullptr);
    EXPECT_FALSE(fromFile->Active());
    EXPECT_EQ(fromFile->Value(), QStringLiteral("--")) << "no player runs";
}

} // namespace
