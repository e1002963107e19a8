// The document model: defaults, the identifier in hexadecimal, adding, deleting and counting.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbcProperties.h"

#include "base/qzException.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <gtest/gtest.h>

namespace {

// Qt numbers the properties of the base classes first, so starting at "first" leaves out inherited
// ones. The result follows the order of declaration.
QStringList publishedNames(const QMetaObject* mo, int first)
{
    QStringList names;
    for (int i = first; i < mo->propertyCount(); ++i)
        names << QString::fromLatin1(mo->property(i).name());
    return names;
}

QStringList publishedNames(const QObject& o)
{
    // Starts behind QObject's own properties, otherwise "objectName" would head each list.
    return publishedNames(o.metaObject(), QObject::staticMetaObject.propertyCount());
}

} // namespace

TEST(CanDbcModel, NewMessageAndSignalDefaults)
{
    TDbcFile doc;
    ASSERT_TRUE(doc.AddMessage(QStringLiteral("M1")));
    TCanMessage* msg = doc.CanNode()->Messages(0);
    EXPECT_EQ(msg->Length(), 8);
    EXPECT_EQ(msg->ID(), 0u);
    // A new message has the identifier 0 but an empty hexadecimal text; "0" appears only after
    // SetID(0), as the next test shows.
    EXPECT_EQ(msg->ID_Hex(), QString());
    EXPECT_EQ(msg->Transmitter(), QStringLiteral("Vector__XXX"));
    EXPECT_EQ(msg->CanNode(), doc.CanNode());
    // Strings(i) gives the name of the message at the same index as Messages(i).
    EXPECT_EQ(doc.CanNode()->Strings(0), QStringLiteral("M1"));

    ASSERT_TRUE(doc.AddSignal(QStringLiteral("S1"), msg));
    const TCanSignal* sig = msg->Signals(0);
    EXPECT_EQ(sig->Factor(), 1.0);
    EXPECT_EQ(sig->Offset(), 0.0);
    EXPECT_EQ(sig->Length(), 8);
    EXPECT_EQ(sig->StartBit(), 0);
    EXPECT_EQ(sig->ByteOrder(), TByteOrder::Motorola);
    EXPECT_EQ(sig->ValueType(), TValueType::UNSIGNED);
    EXPECT_EQ(sig->Reciever(), QStringLiteral("Vector__XXX"));
    EXPECT_FALSE(sig->IsMultiplexed());
    EXPECT_EQ(sig->CanMessage(), msg);

    TCanSignalMultiplexed fresh;
    EXPECT_TRUE(fresh.IsMultiplexed());
    // -1 stands for "no switch value", because 0 is a usable one: MultiplexAddsSetTheMessageFlags
    // adds a signal with value 0.
    EXPECT_EQ(fresh.MultiplexerSwitchValue(), -1);
    EXPECT_FALSE(fresh.IsMultiplexerSwitch());
    EXPECT_FALSE(fresh.IsMultiplexerSwitchValue());
}

TEST(CanDbcModel, IdentifierInHexadecimal)
{
    TCanMessage msg;
    msg.SetID(291);
    // 291 = 1*256 + 2*16 + 3, written in lower case without prefix or leading zeros.
    EXPECT_EQ(msg.ID_Hex(), QStringLiteral("123"));
    msg.SetID(0);
    EXPECT_EQ(msg.ID_Hex(), QStringLiteral("0"));
    msg.SetID(0x80000123u);
    EXPECT_EQ(msg.ID_Hex(), QStringLiteral("80000123"));

    msg.SetID_Hex(QStringLiteral("7ff"));
    EXPECT_EQ(msg.ID(), 2047u);
    EXPECT_EQ(msg.ID_Hex(), QStringLiteral("7ff"));

    // The texts cover foreign letters, nothing at all, nine digits (more than 32 bits), a sign, a
    // prefix and a leading blank. After the exception the two views differ on purpose: ID keeps
    // 2047 while ID_Hex holds the rejected text.
    for (const char* bad : { "xyz", "", "123456789", "-1", "0x10", " 7ff" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(msg.SetID_Hex(QString::fromLatin1(bad)), qz::EConvertError);
        EXPECT_EQ(msg.ID(), 2047u);
        EXPECT_EQ(msg.ID_Hex(), QString::fromLatin1(bad));
    }
    // Through the published view as the property inspector does it.
    TCanMessageProperties view(&msg);
    // ID_Hex still holds the last rejected text, so setting ID has to bring it back in line: 100 =
    // 6*16 + 4 gives "64". The other direction gives 1*16 + 10 = 26.
    EXPECT_TRUE(view.setProperty("ID", 100u));
    EXPECT_EQ(view.property("ID_Hex").toString(), QStringLiteral("64"));
    EXPECT_TRUE(view.setProperty("ID_Hex", QStringLiteral("1a")));
    EXPECT_EQ(view.property("ID").toUInt(), 26u);
}

TEST(CanDbcModel, PublishedPropertiesInOrder)
{
    TCanMessage msg;
    EXPECT_EQ(publishedNames(*qzCanDbc::MakeProperties(&msg)),
        (QStringList { "Name", "Transmitter", "ID", "ID_Hex", "Length", "Comment" }));
    TCanSignalMultiplexed sig;
    const std::unique_ptr<QObject> sigView = qzCanDbc::MakeProperties(&sig);
    EXPECT_EQ(publishedNames(*sigView),
        (QStringList { "StartBit", "Length", "ByteOrder", "ValueType", "Factor", "Offset", "Minimum", "Maximum",
            "Reciever", "YUnit", "Name", "Comment", "IsMultiplexed", "IsMultiplexerSwitch", "IsMultiplexerSwitchValue",
            "MultiplexerSwitchValue" }));
    // Starts at 0 because this type has no properties inherited from QObject to skip; "objectName"
    // is absent from the expected list.
    EXPECT_EQ(publishedNames(&TCanComment::staticMetaObject, 0),
        (QStringList { "TypeElement", "Comment", "MsgIDOrNodeName", "SignalName" }));
    EXPECT_EQ(
        publishedNames(&TCanSignalValueType::staticMetaObject, 0), (QStringList { "SignalName", "MsgID", "DataType" }));
    const TCanSignalPtr plain = TCanSignal::NewSignal(nullptr);
    // 13 is the length of the list above up to and including "IsMultiplexed"; the three role
    // properties after it make up the difference to 16.
    EXPECT_EQ(publishedNames(*qzCanDbc::MakeProperties(plain.get())).size(), 13);

    // Enumerations are shown and stored by value name.
    const QMetaObject* mo = sigView->metaObject();
    const QMetaProperty bo = mo->property(mo->indexOfProperty("ByteOrder"));
    // Guards the enumerator call below, which has a meaning only for an enumeration.
    ASSERT_TRUE(bo.isEnumType());
    EXPECT_STREQ(bo.enumerator().valueToKey(1), "Intel");
    // The name is converted to the enumeration value and must arrive in the signal itself, not
    // just in the view.
    EXPECT_TRUE(sigView->setProperty("ValueType", QStringLiteral("SIGNED")));
    EXPECT_EQ(sig.ValueType(), TValueType::SIGNED);
    EXPECT_TRUE(sigView->setProperty("MultiplexerSwitchValue", 3));
    EXPECT_EQ(sig.MultiplexerSwitchValue(), 3);
}

TEST(CanDbcModel, MultiplexAddsSetTheMessageFlags)
{
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("M"));
    TCanMessage* msg = doc.CanNode()->Messages(0);
    // A signal with a switch value may be added before there is a switch. By itself it does not
    // yet set ContainsMultiplexSignals; adding the switch does.
    ASSERT_TRUE(doc.AddSignalMultiplexSwitcherValue(QStringLiteral("V"), msg, 0));
    EXPECT_FALSE(msg->ContainsMultiplexSignals());
    auto* value = msg->Signals(0)->AsMultiplexed();
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->IsMultiplexerSwitchValue());
    EXPECT_FALSE(value->IsMultiplexerSwitch());
    EXPECT_EQ(value->MultiplexerSwitchValue(), 0);

    ASSERT_TRUE(doc.AddSignalMultiplexSwitcher(QStringLiteral("S"), msg));
    EXPECT_TRUE(msg->ContainsMultiplexSignals());
    ASSERT_NE(msg->MultiplexSwitcherSignal(), nullptr);
    EXPECT_EQ(msg->MultiplexSwitcherSignal(), msg->Signals(1));
    EXPECT_TRUE(msg->MultiplexSwitcherSignal()->IsMultiplexerSwitch());
}

TEST(CanDbcModel, DeleteAndCount)
{
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("A"));
    doc.AddMessage(QString()); // an empty message (after its length is set to 0) still counts
    doc.AddMessage(QStringLiteral("A")); // names need not be unique
    TCanNode* node = doc.CanNode();
    // The message without a name becomes empty through its length, which is 8 after AddMessage.
    node->Messages(1)->SetLength(0);
    ASSERT_TRUE(node->Messages(1)->IsEmpty());
    doc.AddSignal(QStringLiteral("s1"), node->Messages(0));
    doc.AddSignal(QStringLiteral("s2"), node->Messages(1));
    doc.AddSignal(QStringLiteral("s3"), node->Messages(1));
    EXPECT_EQ(doc.GetMessageCount(), 3);
    EXPECT_EQ(doc.GetSignalCount(), 3);

    node->Messages(0)->SetID(5);
    node->Messages(2)->SetID(5);
    // Messages 0 and 2 share the identifier 5, and message 1 is not counted.
    EXPECT_EQ(node->GetMessageIdOccurrence(5), 2);
    EXPECT_EQ(node->GetMessageIdOccurrence(6), 0);

    TCanMessage* last = node->Messages(2);
    EXPECT_TRUE(doc.DeleteItem(last));
    // The pointer is stale after the first call, so DeleteItem has to look it up by address and
    // must not follow it. An unknown address gives false.
    EXPECT_FALSE(doc.DeleteItem(last)); // gone
    EXPECT_EQ(doc.GetMessageCount(), 2);

    TCanSignal* s2 = node->Messages(1)->Signals(0);
    EXPECT_TRUE(doc.DeleteItem(s2));
    EXPECT_EQ(doc.GetSignalCount(), 2);
    // The remaining signal moves up to index 0, and Strings must move with it. Indexes taken
    // before a deletion are therefore no longer valid.
    EXPECT_EQ(node->Messages(1)->Strings(0), QStringLiteral("s3"));
}

TEST(CanDbcModel, DeletingTheSwitchClearsTheMessageReference)
{
    TDbcFile doc;
    doc.AddMessage(QStringLiteral("M"));
    TCanMessage* msg = doc.CanNode()->Messages(0);
    doc.AddSignalMultiplexSwitcher(QStringLiteral("S"), msg);
    doc.AddSignalMultiplexSwitcherValue(QStringLiteral("V"), msg, 1);
    // The message refers to its switch directly as well as through the signal list, so the
    // deletion has to clear that reference too.
    ASSERT_TRUE(doc.DeleteItem(static_cast<TCanSignal*>(msg->MultiplexSwitcherSignal())));
    EXPECT_EQ(msg->MultiplexSwitcherSignal(), nullptr); // no dangling pointer (ASan would see a use)
    EXPECT_TRUE(msg->ContainsMultiplexSignals()); // the multiplexed signal is still there
    // A new switch may be added again.
    doc.AddSignalMultiplexSwitcher(QStringLiteral("S2"), msg);
    // This works because the reference is null again. A second switch beside a registered one is
    // an error, as ErrorsKeepWhatWasReadBefore in the reader test shows.
    EXPECT_EQ(msg->MultiplexSwitcherSignal()->Name(), QStringLiteral("S2"));
}
