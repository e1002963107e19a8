// The identification reply, the factory and the readings of module replies.

#include "pindle_fixture.h"

#include "base/qzFormat.h"
#include "qz/qzDevices/core/pindle/qzPindleReplies.h"

namespace {

using namespace qz::pindle;

TEST(PindleIdentification, FactoryPicksTheClassAndFillsTheIdentity)
{
    // One reply and the device expected from it. Where no module is expected, the remaining fields
    // are not looked at.
    struct Case {
        const char* reply;
        // An empty name is treated like nullptr.
        const char* className; // nullptr: no module
        const char* serial;
        const char* firmware;
        const char* hardware;
        const char* firmwareDate;
        // A date as a day number; 0 stands for no production date.
        TDateTime production;
    };
    const TDateTime april15 = qz::EncodeDate(2023, 4, 15);
    // Counted from zero, field 2 picks the class, 4 is the serial number, 5 the firmware, 6 the
    // hardware, 7 the firmware date and 8 the production date as yymmdd. 230415 gives 15 April
    // 2023, while 2304 is too short and 231345 names a month 13, so both give 0. Six fields are
    // enough, and the missing ones stay empty. Letter case is ignored for vamo1, VAMO4 and
    // vamo2-qbn, but vamo2-xy is refused where Vamo2-XY is accepted. The Vamo4 reply carries a
    // date too, yet its production date stays 0.
    const Case cases[] = {
        { "ACME,Pindle,Vamo5,1,1234,1.2.3,A1,2023-04-15", "TPindleDeviceVamo5", "1234", "1.2.3", "A1", "2023-04-15",
            0 },
        { "ACME,Pindle,Vamo1,1,1234,1.2.3,A1,2023-04-15,230415", "TPindleDevice8Analog", "1234", "1.2.3", "A1",
            "2023-04-15", april15 },
        { "ACME,Pindle,Vamo1,1,1234,1.2.3,A1,2023-04-15,2304", "TPindleDevice8Analog", "1234", "1.2.3", "A1",
            "2023-04-15", 0 },
        { "ACME,Pindle,Vamo1,1,1234,1.2.3,A1,x,231345", "TPindleDevice8Analog", "1234", "1.2.3", "A1", "x", 0 },
        { "ACME,Pindle,vamo1,1,1", "", nullptr, nullptr, nullptr, nullptr, 0 }, // five fields
        { "ACME,Pindle,vamo1,1,7,2.0", "TPindleDevice8Analog", "7", "2.0", "", "", 0 },
        { "ACME,Pindle,Vamo2-XY,1,5,1.0,B,d", "TPindleDevice8Analog", "5", "1.0", "B", "d", 0 },
        { "ACME,Pindle,vamo2-xy,1,5,1.0,B,d", nullptr, nullptr, nullptr, nullptr, nullptr, 0 },
        { "ACME,Pindle,vamo2-qbn,1,5,1.0,B,d", "TPindleDeviceVamo2QBN", "5", "1.0", "B", "d", 0 },
        { "ACME,Pindle,Vamo1-TRESK,1,5,1.0,B,d", "TPindleDeviceVamo1Tresk", "5", "1.0", "B", "d", 0 },
        { "ACME,Pindle,Vamo3,1,5,1.0,B,d,230415", "TPindleDevice8Analog", "5", "1.0", "B", "d", april15 },
        { "ACME,Pindle,VAMO4,1,5,1.0,B,d,230415", "TPindleDeviceVamo4", "5", "1.0", "B", "d", 0 },
        { "ACME,Pindle,Krell,1,5,1.0,B,d", "TPindleDeviceKrell", "5", "1.0", "B", "d", 0 },
        { "ACME,Pindle,Powlet,1,5,1.0,B,d", "TPindleDevicePowlet", "5", "1.0", "B", "d", 0 },
        // A blank splits an unquoted field: every later field moves on by one.
        { "ACME,Pindle,Vamo5,1,12 34,1.0,A1,X", "TPindleDeviceVamo5", "12", "34", "1.0", "A1", 0 },
        // Quotes group a field with blanks and commas; blanks around fields are dropped.
        { " ACME , Pindle ,Vamo5,1,\"12, 34\",\"1.\"\"0\",A1,X\r\n", "TPindleDeviceVamo5", "12, 34", "1.\"0", "A1", "X",
            0 },
    };
    for (const Case& c : cases) {
        const QString reply = QString::fromLatin1(c.reply);
        const std::unique_ptr<TPindleDevice> d = TPindleUtils::CreateIODevice(reply);
        // Rejected replies leave the loop here, before the null device or the null expectations
        // are used.
        if (!c.className || !*c.className) {
            EXPECT_EQ(d, nullptr) << c.reply;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.reply;
        // Compares the exact run-time class; a cast would also accept a class derived from the
        // expected one.
        EXPECT_STREQ(d->metaObject()->className(), c.className) << c.reply;
        EXPECT_EQ(d->Manufacturer(), "ACME") << c.reply;
        EXPECT_EQ(d->DeviceType(), "Pindle") << c.reply;
        EXPECT_EQ(d->Serialnumber(), c.serial) << c.reply;
        EXPECT_EQ(d->DeviceName(), d->DeviceType() + d->Model() + "-" + c.serial) << c.reply;
        EXPECT_EQ(d->FirmwareVersion(), c.firmware) << c.reply;
        EXPECT_EQ(d->HardwareVersion(), c.hardware) << c.reply;
        EXPECT_EQ(d->FirmwareDateAsString(), c.firmwareDate) << c.reply;
        EXPECT_EQ(double(d->ProductionDate()), c.production) << c.reply;
        // A device made from a reply text alone has no communication object yet.
        EXPECT_EQ(d->Comm(), nullptr);
    }
    // The loop builds the expected name from the device's own type and model, so a wrong model
    // would go unnoticed there. This literal pins the whole name.
    const std::unique_ptr<TPindleDevice> named
        = TPindleUtils::CreateIODevice(QStringLiteral("ACME,Pindle,Vamo1,1,1234,1.2.3,A1,2023-04-15"));
    EXPECT_EQ(named->DeviceName(), "PindleVamo1-1234");
}

// Three ways to fail: X is refused without a log line, a reply with three fields is logged as no
// valid identification, and Vamo9 has enough fields but an unknown model, which gets its own
// message.
TEST(PindleIdentification, InvalidRepliesAreLoggedWithTheirReason)
{
    devtest::LogLines log;
    EXPECT_EQ(TPindleUtils::CreateIODevice(QStringLiteral("X")), nullptr);
    // Has to come before the next calls, which do write to the log.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(TPindleUtils::CreateIODevice(QStringLiteral("ACME,Pindle,Vamo5")), nullptr);
    EXPECT_EQ(TPindleUtils::CreateIODevice(QStringLiteral("ACME,Pindle,Vamo9,1,2,3")), nullptr);
    // Compares the complete list, so an additional error line or another order fails too.
    EXPECT_EQ(log.at(lml_error),
        QStringList({ "No valid *IDN? string: ACME,Pindle,Vamo5",
            "Unbekanntes Pindle Modul! Pindle - ID: ACME,Pindle,Vamo9,1,2,3" }));
}

TEST(PindleReplies, ValuesReadFromModuleTexts)
{
    // CAN ids keep all 32 bits; a signed form of the same bits reads the same.
    EXPECT_EQ(StrToUInt32Def(QStringLiteral("2147499686"), 7), 0x80003EA6u);
    // -2147467610 + 4294967296 is 2147499686, the same 32 bits as in the line above.
    EXPECT_EQ(StrToUInt32Def(QStringLiteral("-2147467610"), 7), 0x80003EA6u);
    EXPECT_EQ(StrToUInt32Def(QStringLiteral("4294967295"), 7), 0xFFFFFFFFu);
    // One more than 32 bits can hold: the default 7 comes back and the value does not wrap round
    // to 0.
    EXPECT_EQ(StrToUInt32Def(QStringLiteral("4294967296"), 7), 7u);
    EXPECT_EQ(StrToUInt32Def(QStringLiteral("ERR"), 7), 7u);
    // A leading blank and a plus sign are accepted, but a blank between digits is not, as the next
    // line shows.
    EXPECT_EQ(StrToUInt32Def(QStringLiteral(" +84"), 7), 84u);
    EXPECT_EQ(StrToUInt32Def(QStringLiteral("8 4"), 7), 7u);

    // 266 is 0x010A: the high byte gives 01 and the low byte 0A, both as two hex digits.
    EXPECT_EQ(PicVersionText(266), "01.0A");
    // Only the low 16 bits count, so 0x12345 is read as 0x2345.
    EXPECT_EQ(PicVersionText(0x12345), "23.45");
    EXPECT_EQ(PicVersionText(-1), "FF.FF");

    EXPECT_EQ(DecimationFromReply(QStringLiteral("Decimation: 20")), "20");
    // The prefix is matched with its capital letter; a text without it is returned unchanged.
    EXPECT_EQ(DecimationFromReply(QStringLiteral("decimation: 20")), "decimation: 20");
    EXPECT_EQ(DecimationFromReply(QStringLiteral("20")), "20");

    EXPECT_EQ(RtdTypeFromReply(QStringLiteral("pt100")), rtdPT100);
    EXPECT_EQ(RtdTypeFromReply(QStringLiteral("pt1000")), rtdPT1000);
    // Letter case matters here too: only the lower-case spelling is recognised.
    EXPECT_EQ(RtdTypeFromReply(QStringLiteral("PT100")), rtdUnknwon);

    EXPECT_EQ(CommentFromReply(QStringLiteral("\"Halle 3\"")), "Halle 3");
    // The outer quotes go and each backslash-quote pair inside becomes a plain quote.
    EXPECT_EQ(CommentFromReply(QStringLiteral("\"say \\\"hi\\\"\"")), "say \"hi\"");
    EXPECT_EQ(CommentFromReply(QStringLiteral("plain")), "plain");

    EXPECT_EQ(double(ProductionDateFromText(QStringLiteral("230415"))), double(qz::EncodeDate(2023, 4, 15)));
    // The first six digits make the date, and the trailing 9 is ignored.
    EXPECT_EQ(double(ProductionDateFromText(QStringLiteral("2304159"))), double(qz::EncodeDate(2023, 4, 15)));
    // 30 February does not exist, so the result is 0 and does not roll over into March.
    EXPECT_EQ(double(ProductionDateFromText(QStringLiteral("230230"))), 0.0);
    // Six characters long, but not six digits.
    EXPECT_EQ(double(ProductionDateFromText(QStringLiteral("23-4-1"))), 0.0);
}

TEST(PindleDbcTools, DefaultTextOfAModelClass)
{
    // A preset text shows whether the call replaced the string or left it alone.
    QString dbc = QStringLiteral("unchanged");
    ASSERT_TRUE(TPindleDBCTools::GetDBC<TPindleDeviceVamo4>(dbc));
    EXPECT_TRUE(dbc.startsWith(QStringLiteral("VERSION \"\"\r\n")));
    EXPECT_TRUE(dbc.contains(QStringLiteral("\r\nBO_ 90 PindleVamo4_TC_01_02_03_04: 8 Vector__XXX\r\n")));
    EXPECT_TRUE(dbc.contains(QStringLiteral("\r\nBO_ 91 PindleVamo4_TC_05_06_07_08: 8 Vector__XXX\r\n")));
    // Not a module class: nothing changes.
    dbc = QStringLiteral("unchanged");
    // The common base class is refused as well, although every model derives from it.
    EXPECT_FALSE(TPindleDBCTools::GetDBC(TPindleDevice::staticMetaObject, dbc));
    EXPECT_FALSE(TPindleDBCTools::GetDBC(QObject::staticMetaObject, dbc));
    EXPECT_EQ(dbc, "unchanged");
    // Seven classes, the same number as the distinct device classes in the DBC test's table; a new
    // model class in this list changes the count.
    EXPECT_EQ(PindleDeviceClasses().size(), 7u);
    EXPECT_EQ(PindleDeviceClasses().front().QualifiedName, "qzPindleDevices.TPindleDevice8Analog");
}

} // namespace
