// Edge cases of the seismic logger's settings: rounding and action texts of the trigger list,
// replies that name no member, an empty input list, the computed channels of version 4, the
// division of version 6, empty matrices and lists, and the mode word in front of the commands.

#include "seismic_fixture.h"

#include <functional>

namespace {

using namespace seismictest;

// One row of the edge case table, run by the loop at the end of the test. A case changes the
// committed scenario, connects, reads, edits the app, writes and reads again before its check
// runs. The check therefore sees both the commands sent and the app as filled from the device
// afterwards. The first two callbacks may be null, but check is called without a test and must be
// set.
struct EdgeCase {
    const char* name;
    int version;
    std::function<void(nlohmann::json& app)> scenario; // changes of the committed scenario
    std::function<void(TNuvoApp& app)> edit; // after the read, before the write (may be empty)
    std::function<void(TNuvoApp& app, const QStringList& written)> check;
};

// Replaces the stored setting or creates it if the scenario has none. This differs from an entry
// under "replies", which fixes the answer to a query.
void setValue(nlohmann::json& app, const char* key, const char* value)
{
    app["values"][key] = value;
}

TEST_F(SeismicTest, EdgeCasesOfReadAndWrite)
{
    const EdgeCase cases[] = {
        { "pretrigger rounds halves to even, CSV is written", 1,
            [](nlohmann::json& a) { setValue(a, "TRIGger:ACTIon", "\"CSV\""); },
            [](TNuvoApp& app) {
                auto& t = *qobject_cast<TNuvoDezOdiApp*>(&app)->Trigger();
                // The pair of values tells the rounding rules apart: halves to even give 2 and 4,
                // halves up would give 3 and 4, and cutting off would give 2 and 3.
                t.SetPretrigger(2.5);
                t.SetRecordTime(3.5);
                // Clears what was read, so that CSV is the only action left when it is set on the
                // next line.
                t.SetAction(0);
                t.SetHasAction(qzApps::sglaSaveCSV, true);
            },
            [](TNuvoApp& app, const QStringList& w) {
                // "CSV" is read into its box.
                EXPECT_EQ(qobject_cast<TNuvoDezOdiApp*>(&app)->Trigger()->Action(), 1 << int(qzApps::sglaSaveCSV));
                EXPECT_TRUE(w.contains("TRIGger:PRETrigger 2"));
                EXPECT_TRUE(w.contains("TRIGger:RECLength 4"));
                EXPECT_TRUE(w.contains("TRIGger:ACTIon \"CSV\""));
            } },
        { "an empty action set keeps the device's recording, which has no box", 2, nullptr,
            [](TNuvoApp& app) { qobject_cast<TNuvoDezOdiApp*>(&app)->Trigger()->SetAction(0); },
            [](TNuvoApp&, const QStringList& w) { EXPECT_TRUE(w.contains("TRIGger:ACTIon \"REC\"")); } },
        { "replies that name no member; no inputs", 3,
            [](nlohmann::json& a) {
                // Fixes the count query at zero while the scenario keeps its inputs, so the app
                // has to go by the count. No AINput command may then appear in the write.
                a["replies"]["AINput:Count?"] = "0";
                setValue(a, "TRIGger1:SLOPe", "UP");
                setValue(a, "TRIGger1:COUPling", "XX");
            },
            nullptr,
            [](TNuvoApp& app, const QStringList& w) {
                EXPECT_EQ(app.GetChannelCount(), 0);
                auto& t = *qobject_cast<TNuvoDezOdiApp*>(&app)->Trigger();
                ASSERT_EQ(t.Count(), 2);
                // An unknown word becomes a defined member, here NONE for "UP" and OFF for "XX".
                // The write then sends that member and not the device's word.
                EXPECT_EQ(t.Items(0)->Slope(), qzApps::sglsNONE);
                EXPECT_EQ(t.Items(0)->Coupling(), qzApps::sglcOFF);
                EXPECT_TRUE(w.filter("AINput").isEmpty());
                EXPECT_TRUE(w.contains("TRIGger1:SLOPe \"NONE\""));
            } },
        { "a ratio mode in lower case", 4, [](nlohmann::json& a) { setValue(a, "STHLthratio1:RATIomode", "quotient"); },
            nullptr,
            [](TNuvoApp& app, const QStringList& w) {
                // The words are matched by exact case: "quotient" is not recognised and gives
                // DIFFERENCE, which is then also written back.
                EXPECT_EQ(qobject_cast<TNuvoDezOdiCalculatedChannel*>(app.Channels()->Items(0))->STHLTHRatio(),
                    qzApps::DIFFERENCE);
                EXPECT_TRUE(w.contains("STHLthratio1:RATIomode DIFFERENCE"));
            } },
        { "the device's DIV, an empty matrix and empty file lists", 6,
            [](nlohmann::json& a) {
                // The fourth field is the operation, and the device's DIV has to arrive as ODIV.
                setValue(a, "MATH:CONFIG", "\"4#Q#mm/s#DIV#0\"");
                // Version 6 numbers its two files 0 and 1, so an entry for file 2 belongs to
                // neither list and both stay empty.
                setValue(a, "FILE:CONFIG", "\"2#2#IN\"");
                a["replies"]["AINput:Count?"] = "8";
                a["acceptSets"] = true; // inputs 3 to 8
            },
            [](TNuvoApp& app) {
                auto& a = *qobject_cast<TNuvoDezOdiApp6*>(&app);
                EXPECT_EQ(a.MathMatrix()->Items(0)->Operation(), qzApps::ODIV);
                EXPECT_EQ(a.MeasurementFile1()->Count() + a.MeasurementFile2()->Count(), 0); // file 2 is skipped
                a.MathMatrix()->Clear();
                a.MathMatrix()->SetMode("500 Hz");
            },
            [](TNuvoApp& app, const QStringList& w) {
                auto& a = *qobject_cast<TNuvoDezOdiApp6*>(&app);
                const QStringList math = w.filter(QRegularExpression("^(MATH|FILE):"));
                // An empty matrix is still sent, as the bare command, so the device clears its
                // own. The mode "500 Hz" travels as NORMAL, and each empty file list gets a
                // placeholder entry with channel 0.
                EXPECT_EQ(math, QStringList({ "MATH:CONFIG", "MATH:MODE NORMAL", "FILE:CONFIG 0#0#OUT@1#0#OUT" }));
                // With eight inputs, index 8 is the first place after them and is named by its
                // index.
                EXPECT_EQ(a.Channels()->Items(8)->Name(), "Kanal8");
            } },
        { "version 6 writes a file channel from 0", 6, nullptr,
            [](TNuvoApp& app) {
                // Only the second file is emptied. The first keeps the channel with ChannelIndex 3
                // from the scenario, which goes out as 2 because this version counts from 0 on the
                // wire.
                auto& a = *qobject_cast<TNuvoDezOdiApp6*>(&app);
                a.MeasurementFile2()->Clear();
            },
            [](TNuvoApp&, const QStringList& w) { EXPECT_TRUE(w.contains("FILE:CONFIG 0#2#IN@1#0#OUT")); } },
        { "version 9: an empty slow rate, no triggers, empty matrices", 9,
            [](nlohmann::json& a) {
                setValue(a, "SLOWMATH:FREQ", "\"\"");
                a["replies"]["FASTTRIGger:COUNt?"] = "0";
                a["replies"]["SLOWTRIGger:COUNt?"] = "0";
            },
            [](TNuvoApp& app) {
                auto& a = *qobject_cast<TNuvoDezOdiApp9*>(&app);
                EXPECT_EQ(a.MathMatrixSlow()->SampleRate(), 1000);
                a.MathMatrixFast()->Clear();
                a.MeasurementFile1()->Clear();
                a.MeasurementFile2()->Clear();
            },
            [](TNuvoApp&, const QStringList& w) {
                // Empty trigger lists send just the two delete commands. The filter respects case,
                // so "DOUT:TRIGGER" lines would not show up here and are looked for separately
                // below.
                EXPECT_EQ(w.filter("TRIGger"), QStringList({ "FASTTRIGger:DELete ALL", "SLOWTRIGger:DELete ALL" }));
                EXPECT_EQ(w.filter("FASTMATH"), QStringList({ "FASTMATH:FREQ 500", "FASTMATH:CONFIG" }));
                // Here files and channels count from 1: the empty lists give 1#1 and 2#1, where
                // version 6 gives 0#0 and 1#0.
                EXPECT_TRUE(w.contains("FILE:CONFIG 1#1#OUT@2#1#OUT"));
                EXPECT_TRUE(w.filter("DOUT:TRIGGER").isEmpty());
            } },
        { "version 12 sends the daily file length first", 12, nullptr,
            [](TNuvoApp& app) { qobject_cast<TNuvoDezOdiApp12*>(&app)->SetDailyFileDurationMinutes(60); },
            [](TNuvoApp&, const QStringList& w) { EXPECT_EQ(w.first(), "FILE:YLFDAYL 60"); } },
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, so the changes of one case do not reach the next.
        nlohmann::json s = scenario(c.version);
        // A case without changes holds nullptr, and calling an empty std::function would throw.
        if (c.scenario)
            c.scenario(appEntry(s));
        TNuvoApp* app = connect(s, c.version);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        if (c.edit)
            c.edit(*app);
        const int before = receivedCount();
        EXPECT_TRUE(app->WriteSettings());
        // Taken before the second read, so the list holds the commands of the write and none of
        // the queries that follow.
        const QStringList written = received(before);
        ASSERT_TRUE(app->ReadSettings());
        c.check(*app, written);
        // Leaves no device or running simulator behind for the next round, which connects again,
        // often as another version.
        list.ClearDevices();
        sim.stop();
    }
}

} // namespace
