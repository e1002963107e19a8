// OBD2 signal lists and their XML file: the committed file of a list, checked by xmllint, the
// round trip, what loads as no list, the "pid" forms, minimum and maximum as the numbers written,
// and the modified flag.

#include "can_fixture.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "support/testutil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the list the file tests share. Between them the three entries cover text that XML must
// escape, a mode other than 1, a negative minimum, letters outside ASCII and a bit mask that does
// not survive saving.
std::unique_ptr<TqzOBDConfigV1> sampleList()
{
    auto list = std::make_unique<TqzOBDConfigV1>();
    list->SetDescription("Motor & Abgas <Test>");
    // The maximum is the formula at its top: two bytes of 255 give (256*255+255)/4 = 16383.75. The
    // fraction shows up any rounding to an integer, and a float holds it exactly, so the test can
    // compare with ==.
    list->AddPID(std::make_unique<TqzOBDPid>(
        uint16_t(1), 0x0C, 16u, 0.0f, 16383.75f, "rpm", false, "", 0.25, 0.0, "(256*A+B)/4", "Drehzahl", "Engine RPM"));
    // Mode 2, while the file has a live_signals element for mode 1. It sits between the two mode 1
    // entries, so after loading the coolant entry moves from index 2 to index 1.
    list->AddPID(std::make_unique<TqzOBDPid>(
        uint16_t(2), 0x02, 8u, 0.0f, 1.0f, "-", false, "", 1.0, 0.0, "-", "Freeze", "Freeze frame DTC"));
    // One byte less 40 gives the range -40 to 255-40 = 215.
    list->AddPID(std::make_unique<TqzOBDPid>(
        uint16_t(1), 0x05, 8u, -40.0f, 215.0f, "°C", true, "0x0F", 1.0, -40.0, "A-40", "Kühlmittel", "Coolant"));
    return list;
}

QString writeText(const QDir& dir, const QString& name, const QString& text)
{
    const QString path = dir.filePath(name);
    qztest::writeFile(path, text.toUtf8());
    return path;
}

// Both arguments are whole elements or empty, so a case can leave out the version or the signal
// altogether. The two-argument arg() fills both places in one pass, so a percent sign in the first
// text is not taken for a place marker.
QString listFile(const QString& version, const QString& signal)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<travenor-OBD2 version=\"2\">"
                          "<description>d</description>%1<live_signals mode_id=\"01\">%2</live_signals>"
                          "</travenor-OBD2>")
        .arg(version, signal);
}

TEST(Obd2List, FileIsTheCommittedOneAndLoadsBack)
{
    QTemporaryDir dir;
    auto list = sampleList();
    const QString path = dir.filePath("list.xml");
    ASSERT_TRUE(TqzOBDConfigBase::SaveToFile(path, *list));
    const QByteArray bytes = qztest::readFile(path);
    const QString golden = cantest::fixture("obd2-list.xml");
    // In update mode the golden file is written just before it is compared, so that comparison
    // then holds by itself; the checks of the loaded list below still run.
    if (qEnvironmentVariableIsSet("QZ_UPDATE_GOLDEN"))
        qztest::writeFile(golden, bytes);
    EXPECT_EQ(bytes.toStdString(), qztest::readFile(golden).toStdString());
    // execute() returns -2 when the program cannot be started, so a machine without xmllint fails
    // here too.
    EXPECT_EQ(QProcess::execute("xmllint", { "--noout", path }), 0);

    auto back = TqzOBDConfigBase::LoadFromFile(path);
    ASSERT_TRUE(back);
    // Filling the list during the load must not count as an edit.
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(back->Version(), 1);
    EXPECT_EQ(back->Description(), list->Description());
    ASSERT_EQ(back->GetPIDCount(), 2); // the mode 2 item is not written
    const TqzOBDPid* rpm = back->GetPID(0);
    EXPECT_EQ(rpm->PID(), 12);
    EXPECT_EQ(rpm->ModeID(), 1);
    EXPECT_EQ(rpm->MaxValue(), 16383.75f); // the number written, not its integer part
    EXPECT_EQ(rpm->ScaleFactor(), 0.25);
    EXPECT_EQ(rpm->Formula(), "(256*A+B)/4");
    EXPECT_EQ(rpm->BitCount(), 16u);
    const TqzOBDPid* coolant = back->GetPID(1);
    EXPECT_EQ(coolant->MinValue(), -40.0f);
    EXPECT_EQ(coolant->PIDUnit(), "°C");
    EXPECT_TRUE(coolant->BitEncoded());
    EXPECT_EQ(coolant->BitMask(), ""); // not in the file
    EXPECT_EQ(coolant->Name(), "Kühlmittel");
    EXPECT_EQ(coolant->Offset(), -40.0);
    // Saved again, the same file.
    EXPECT_EQ(TqzOBDConfigBase::SaveToBytes(*back), bytes);
    // The text form loads the same way.
    auto fromText = TqzOBDConfigBase::LoadFromString(list->AsText());
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromText->GetPIDCount(), 2);
}

TEST(Obd2List, EmptyListKeepsItsFrame)
{
    TqzOBDConfigV1 empty;
    const QString text = empty.AsText();
    EXPECT_TRUE(text.contains("<config_version>1</config_version>"));
    // The closing bracket is left out of the text searched for, so an empty element passes in its
    // short form as well as with an end tag.
    EXPECT_TRUE(text.contains("<live_signals mode_id=\"01\""));
    auto back = TqzOBDConfigBase::LoadFromString(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPIDCount(), 0);
}

// Two kinds of failure are kept apart. An unsupported, absent or unreadable version and a missing
// file give a null list without an exception, whereas a bad pid or a wrong document element
// throws.
TEST(Obd2List, WhatLoadsAndWhatDoesNot)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    struct Case {
        const char* name;
        QString text;
        int configVersion;
        int pid; // -1: no list
        float max;
    };
    const QString v1 = QStringLiteral("<config_version>1</config_version>");
    // GetConfigVersion reports a number even where no list class loads it: version 2 comes back as
    // 2 with a null list, while an absent or non-numeric version comes back as -1.
    const Case cases[] = {
        { "hexadecimal pid", listFile(v1, R"(<signal pid="0x0C"><max_value>16383</max_value></signal>)"), 1, 12,
            16383.0f },
        { "decimal pid", listFile(v1, R"(<signal pid="12"><max_value>2.5</max_value></signal>)"), 1, 12, 2.5f },
        { "version 2", listFile(QStringLiteral("<config_version>2</config_version>"), {}), 2, -1, 0 },
        { "no version", listFile({}, {}), -1, -1, 0 },
        { "version no number", listFile(QStringLiteral("<config_version>x</config_version>"), {}), -1, -1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeText(dir, QStringLiteral("c.xml"), c.text);
        EXPECT_EQ(TqzOBDConfigBase::GetConfigVersion(path), c.configVersion);
        auto list = TqzOBDConfigBase::LoadFromFile(path);
        ASSERT_EQ(bool(list), c.pid >= 0);
        if (list) {
            ASSERT_EQ(list->GetPIDCount(), 1);
            EXPECT_EQ(list->GetPID(0)->PID(), c.pid);
            EXPECT_EQ(list->GetPID(0)->MaxValue(), c.max);
            EXPECT_EQ(list->GetPID(0)->ScaleFactor(), 1.0); // missing: 1
        }
    }
    EXPECT_EQ(TqzOBDConfigBase::LoadFromFile(dir.filePath("missing.xml")), nullptr);
    EXPECT_EQ(TqzOBDConfigBase::GetConfigVersion(dir.filePath("missing.xml")), -1);

    // A pid that is no integer fails the load with a message that names it.
    const QString bad = writeText(dir, "bad.xml", listFile(v1, R"(<signal pid="abc"/>)"));
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well;
    // ADD_FAILURE is reached when nothing is thrown.
    try {
        TqzOBDConfigBase::LoadFromFile(bad);
        ADD_FAILURE() << "no exception";
    } catch (const qz::EConvertError& e) {
        EXPECT_TRUE(qz::exceptionMessage(e).contains("abc"));
    }
    // Another document element is no list file.
    const QString other = writeText(dir, "other.xml", "<other><config_version>1</config_version></other>");
    // The version inside is a valid 1, so it is the name of the document element that makes this
    // load throw.
    EXPECT_THROW(TqzOBDConfigBase::LoadFromFile(other), qz::EReadError);
}

TEST(Obd2List, EditsMarkTheListModified)
{
    TqzOBDConfigV1 list;
    int changes = 0;
    list.OnChanged = [&](QObject* sender) {
        EXPECT_EQ(sender, &list);
        ++changes;
    };
    EXPECT_FALSE(list.IsModified());
    list.AddPID(std::make_unique<TqzOBDPid>(uint16_t(1)));
    list.AddPID(std::make_unique<TqzOBDPid>(uint16_t(2)));
    list.GetPID(1)->SetPID(7);
    EXPECT_TRUE(list.IsModified());
    EXPECT_TRUE(list.ContainsPID(7)); // whatever the mode
    EXPECT_EQ(list.GetPID(0)->Name(), "NewSignal");
    EXPECT_EQ(list.GetPID(0)->PIDUnit(), "-");
    // Removal is tried both by pointer and by index. The second entry goes first, so the first is
    // still at index 0 for the next call.
    list.RemovePID(list.GetPID(1));
    list.RemoveByIndex(0);
    // Five edit calls have run since the handler was set, but four notifications are expected, so
    // the count is not one per call.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(list.GetPIDCount(), 0);
    EXPECT_THROW(list.GetPID(0), qz::ERangeError);
}

} // namespace
