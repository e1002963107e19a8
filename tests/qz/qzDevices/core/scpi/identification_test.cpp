// Identification replies taken apart.

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "qz/qzDevices/core/scpi/qzNuvoIdentification.h"

#include <gtest/gtest.h>

namespace {

using qz::scpi::ParseIdentification;

// Checks how an identification reply, one comma-separated line, becomes a record with typed
// fields. Seven fields are the minimum and fewer give no result; firmware version, production
// date, name and comment may follow in that order. Unreadable numbers fall back to defaults,
// whereas an impossible date raises an exception.
TEST(Identification, SevenFieldsGiveTheConnectionFacts)
{
    const auto id = ParseIdentification("Sim,nuvodevice,kolvane,3,S1,127.0.0.9;127.0.0.3,5025");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->Manufacturer, "Sim");
    EXPECT_EQ(id->DeviceType, "nuvodevice");
    EXPECT_EQ(id->Model, "kolvane");
    EXPECT_EQ(id->Version, 3);
    EXPECT_EQ(id->Serialnumber, "S1");
    // The addresses share one comma field and are separated by semicolons.
    EXPECT_EQ(id->IPAdresses, (QStringList { "127.0.0.9", "127.0.0.3" }));
    EXPECT_EQ(id->SCPIPort, 5025);
    EXPECT_EQ(id->FirmwareVersion, "");
    EXPECT_EQ(id->ProductionDate, 0);
    // Tells a reply without a name field from one whose name is empty.
    EXPECT_FALSE(id->HasName);
}

TEST(Identification, OptionalFieldsAndOddValues)
{
    struct Case {
        const char* name;
        QString reply;
        int version;
        int port;
        QStringList addresses;
        bool hasName;
        QString deviceName;
        QString comment;
    };
    // An empty entry between two semicolons is kept, but a wholly empty address field gives an
    // empty list. Text behind the comment is ignored. An unreadable version becomes -1 and an
    // unreadable port 0.
    const Case cases[] = {
        { "eleven fields", "M,t,m,2,S,a;;b,80,1.2.3,20230415,\"Halle, Nord\",Kommentar,extra", 2, 80, { "a", "", "b" },
            true, "Halle, Nord", "Kommentar" },
        { "empty name field", "M,t,m,2,S,a,80,1.2.3,20230415,,", 2, 80, { "a" }, true, "", "" },
        { "words in number fields", "M,t,m,x2,S,a,port", -1, 0, { "a" }, false, "", "" },
        { "no address", "M,t,m,1,S,,5025", 1, 5025, {}, false, "", "" },
    };
    for (const Case& c : cases) {
        const auto id = ParseIdentification(c.reply);
        ASSERT_TRUE(id) << c.name;
        EXPECT_EQ(id->Version, c.version) << c.name;
        EXPECT_EQ(id->SCPIPort, c.port) << c.name;
        EXPECT_EQ(id->IPAdresses, c.addresses) << c.name;
        EXPECT_EQ(id->HasName, c.hasName) << c.name;
        EXPECT_EQ(id->DeviceName, c.deviceName) << c.name;
        EXPECT_EQ(id->DeviceComment, c.comment) << c.name;
    }
    EXPECT_EQ(ParseIdentification("M,t,m,2,S,a,80,1.0,20230415")->ProductionDate, qz::EncodeDate(2023, 4, 15));
}

TEST(Identification, ShortRepliesAndImpossibleDates)
{
    EXPECT_FALSE(ParseIdentification(""));
    // Six fields, one short of the minimum.
    EXPECT_FALSE(ParseIdentification("M,t,m,2,S,a"));
    EXPECT_FALSE(ParseIdentification("OK"));
    // Month 13 is not replaced by a default.
    EXPECT_THROW(ParseIdentification("M,t,m,2,S,a,80,1.0,20231301"), qz::EConvertError);
}

} // namespace
