// An unedited write of the seismic logger apps gives the device back what it holds: small numbers
// travel exactly, with "." on a German desktop too.

#include "seismic_fixture.h"

#include "base/qzFormatSettings.h"

#include <functional>

namespace {

using namespace seismictest;

// Runs read and write round trips through the logger app against a simulated device and compares
// the command lines that arrive there. The first test puts values into the device, reads, and
// writes without an edit; the second sets the action boxes in between, and the last answers a
// count query with a huge number. The table rows share the fixture's one simulator and device
// list, so a row takes the line count after its read and clears both at its end.
struct ExactCase {
    const char* name;
    int version;
    std::vector<std::pair<const char*, const char*>> seeded; // device values before the read
    std::vector<const char*> written; // lines the unedited write must contain
};

TEST_F(SeismicTest, UneditedWriteSendsSmallNumbersExactly)
{
    // The German format has a decimal comma and stays in force until the test ends. A write that
    // formatted by the desktop's settings would send "0,0000015" and miss the expected line.
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    // 2.5 comes back with six decimals as 2.500000, but 0.0000015 needs seven and must not be
    // rounded to six. 1.5e-6 goes out without an exponent, and -0.0 keeps its sign.
    const ExactCase cases[] = {
        { "version 1 input and trigger", 1,
            { { "AINput1:SENSor:SCALe", "0.0000015" }, { "AINput1:SENSor:OFFSet", "0.0000004" },
                { "TRIGger1:LEVel", "0.0000025" }, { "TRIGger1:HYSTeresis", "123456.789012345" } },
            { "AINput1:SENSor:SCALe 0.0000015", "AINput1:SENSor:OFFSet 0.0000004", "TRIGger1:LEVel 0.0000025",
                "TRIGger1:HYSTeresis 123456.789012345" } },
        { "version 4 ratio times", 4, { { "STHLthratio1:STHTime", "0.0000015" }, { "STHLthratio1:LTHTime", "2.5" } },
            { "STHLthratio1:STHTime 0.0000015", "STHLthratio1:LTHTime 2.500000" } },
        { "version 6 division with its parameters", 6, { { "MATH:CONFIG", "\"4#Q#mm/s#DIV#0#2#1.5@5#V#mm/s#INT#1\"" } },
            { "MATH:CONFIG 4#Q#mm/s#DIV#0#2#1.5@5#V#mm/s#INT#1" } },
        { "version 1 recording and message as the device holds them", 1, { { "TRIGger:ACTIon", "\"REC\",\"MSG\"" } },
            { "TRIGger:ACTIon \"REC,MSG\"" } },
        { "version 7 actions the form does not know, in the device's order", 7,
            { { "TRIGger:ACTIon", "\"MSG\",\"GSM\",\"REC\",\"CSV\"" } }, { "TRIGger:ACTIon \"MSG,GSM,REC,CSV\"" } },
        { "version 9 fast trigger", 9, { { "FASTTRIGger1:LEVel", "1.5e-6" }, { "AINput1:SENSor:SCALe", "-0.0" } },
            { "FASTTRIGger1:LEVel 0.0000015", "AINput1:SENSor:SCALe -0.000000" } },
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json s = scenario(c.version);
        for (const auto& [key, value] : c.seeded)
            appEntry(s)["values"][key] = value;
        // The scenario is dumped to text when the simulator starts, so the seeded values have to
        // be in it by now.
        TNuvoApp* app = connect(s, c.version);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        const int before = receivedCount();
        EXPECT_TRUE(app->WriteSettings());
        const QStringList written = received(before);
        for (const char* line : c.written)
            EXPECT_TRUE(written.contains(QLatin1String(line))) << line << " in " << written.join(u'|').toStdString();
        list.ClearDevices();
        sim.stop();
    }
}

} // namespace

namespace {

// An edit of the action boxes builds the list from the form and keeps the device's items that
// have no box.
TEST_F(SeismicTest, EditedActionsKeepTheDeviceItemsWithoutABox)
{
    struct Case {
        const char* name;
        const char* device;
        bool csv;
        bool message;
        const char* written;
    };
    // The recording box is not touched, so REC stays in each row. In the third row GSM,CSV,REC
    // loses CSV and gets MSG at the end, which gives GSM,REC,MSG.
    const Case cases[] = {
        { "message off keeps recording", "\"REC\",\"MSG\"", false, false, "TRIGger:ACTIon \"REC\"" },
        { "CSV on is appended", "\"REC\",\"MSG\"", true, true, "TRIGger:ACTIon \"REC,MSG,CSV\"" },
        { "unknown items stay where they were", "\"GSM\",\"CSV\",\"REC\"", false, true,
            "TRIGger:ACTIon \"GSM,REC,MSG\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json s = scenario(3);
        appEntry(s)["values"]["TRIGger:ACTIon"] = c.device;
        auto* app = connect<TNuvoDezOdiApp>(s, 3);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        app->Trigger()->SetHasAction(qzApps::sglaSaveCSV, c.csv);
        app->Trigger()->SetHasAction(qzApps::sglaSendMessage, c.message);
        const int before = receivedCount();
        EXPECT_TRUE(app->WriteSettings());
        EXPECT_TRUE(received(before).contains(QLatin1String(c.written))) << received(before).join(u'|').toStdString();
        list.ClearDevices();
        sim.stop();
    }
}

} // namespace

namespace {

// A trigger count beyond what the app holds is read up to the bound and said, not looped over.
TEST_F(SeismicTest, ATriggerCountBeyondTheBoundIsCut)
{
    nlohmann::json s = scenario(9);
    // The largest signed 32-bit number still parses as a count, so it takes the bound to limit how
    // many triggers are read.
    appEntry(s)["replies"]["SLOWTRIGger:COUNt?"] = "2147483647";
    auto* app = connect<TNuvoDezOdiApp9>(s, 9);
    ASSERT_TRUE(app);
    // The cut is logged as an error but does not fail the read.
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->TriggerSlow()->Count(), dezodi::kMaxTriggers);
    EXPECT_EQ(log.at(lml_error).filter("gelesen werden die ersten 100").size(), 1);
}

} // namespace
