/*
 * Tests the property layer that gives an object's properties names, kinds and text forms. A
 * TqzPropertyList is bound to an instance with SetInstance; its TqzProperty entries then read and
 * write that object directly, so the tests change a field and look at the text, or set a text and
 * look at the field. SetIsoFormat selects between ISO texts and those of the current format
 * settings, and both modes are covered. Refused texts must raise EqzPropertyException and leave
 * the field alone.
 */
#include "base/qzFormatSettings.h"
#include "base/qzPropertyList.h"

#include "settings_testclasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Collects the names by index, so the result also shows the order in which the list visits them.
QStringList names(const TqzPropertyList& l)
{
    QStringList n;
    for (int i = 0; i < l.Count(); ++i)
        n << l.Properties(i)->Name();
    return n;
}

// Accepts dotted names such as "Members.c" as well. A name that is not found throws and so fails
// the test, instead of leaving a null pointer to be dereferenced. The reference points into the
// list and must not be used after it.
TqzProperty& prop(TqzPropertyList& l, const char* name)
{
    TqzProperty* p = l.FindProperty(QString::fromLatin1(name));
    if (!p)
        throw std::runtime_error(name);
    return *p;
}

// ADD_FAILURE notes an accepted text and goes on, so a table of texts is checked to its end. An
// exception of another type is not caught here and fails the calling test.
void expectInvalid(TqzProperty& p, const QString& text)
{
    try {
        p.SetStringValue(text);
        ADD_FAILURE() << "accepted " << text.toStdString() << " for " << p.Name().toStdString();
    } catch (const EqzPropertyException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid property value."));
    }
}

} // namespace

TEST(PropertyList, VisitsNamesInOrdinalOrder)
{
    TTestOrder o;
    TqzPropertyList l;
    l.SetInstance(&o);
    // Ordinal order compares character codes: "Z" is 0x5A and "a" is 0x61, so Zeta comes before
    // alpha.
    EXPECT_EQ(names(l), (QStringList { "Beta", "Zeta", "alpha" }));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("beta")), -1); // names are exact
}

TEST(PropertyList, KindsAndDescriptions)
{
    TTestPersist o;
    TqzPropertyList l;
    l.SetInstance(&o);
    struct Row {
        const char* name;
        TTypeKind kind;
        const char* type;
    } rows[] = {
        { "Int", tkInteger, "int" },
        { "Big", tkInt64, "qlonglong" },
        { "Letter", tkWChar, "QChar" },
        { "AnsiLetter", tkChar, "char" },
        { "Flag", tkEnumeration, "Boolean" },
        { "Color", tkEnumeration, "TColor" },
        { "Members", tkSet, "TMembers" },
        { "Real", tkFloat, "double" },
        { "Stamp", tkFloat, "TDateTime" },
        { "Day", tkFloat, "TDate" },
        { "Clock", tkFloat, "TTime" },
        { "Text", tkUString, "QString" },
        { "Lines", tkClass, "TStrings" },
        { "Any", tkVariant, "QVariant" },
        { "Guid", tkRecord, "QUuid" },
        { "Sub", tkClass, "TTestSub*" },
    };
    for (const Row& r : rows) {
        TqzProperty& p = prop(l, r.name);
        EXPECT_EQ(p.TypeKind(), r.kind) << r.name;
        // Only the end of the type name is compared, so a name with its class scope in front
        // matches as well.
        EXPECT_TRUE(p.TypeName().endsWith(QString::fromLatin1(r.type))) << r.name << " " << p.TypeName().toStdString();
    }
    // The three colours have the values 0 to 2, hence a maximum of 2 but a count of 3.
    EXPECT_EQ(prop(l, "Color").MinValue(), 0);
    EXPECT_EQ(prop(l, "Color").MaxValue(), 2);
    EXPECT_EQ(prop(l, "Color").EnumCount(), 3);
    EXPECT_EQ(prop(l, "Single").FloatType(), ftSingle);
    EXPECT_FALSE(prop(l, "ReadOnly").IsWritable());
    // A set offers one Boolean-like entry per member. Name gives only the last part of a dotted
    // path, while FullName keeps the parent.
    EXPECT_EQ(prop(l, "Members").Properties()->Count(), 4);
    EXPECT_EQ(prop(l, "Members.c").TypeKind(), tkEnumeration);
    EXPECT_EQ(prop(l, "Members.c").FullName(), QStringLiteral("Members.c"));
    EXPECT_EQ(prop(l, "Any.Type").Name(), QStringLiteral("Type"));
    QStringList values;
    prop(l, "Color").ValuesList(values);
    EXPECT_EQ(values, (QStringList { "clRed", "clGreen", "clBlue" }));
    // Turning a name into a value ignores case, unlike the lookup of property names.
    EXPECT_EQ(prop(l, "Color").Values(QStringLiteral("CLBLUE")), 2);
    EXPECT_EQ(prop(l, "Color").Names(1), QStringLiteral("clGreen"));
}

// Every kind: value -> text -> value gives the value back, in ISO and in German locale form.
TEST(PropertyList, EveryKindRoundTrips)
{
    for (const bool iso : { true, false }) {
        // German settings apply in both rounds, so the ISO round also shows that its texts do not
        // depend on the locale.
        qz::ScopedFormatSettings german(qz::FormatSettings::german());
        TTestPersist a;
        a.m_int = -123456;
        a.m_unsigned = 4000000000u;
        // This is -(2^53 + 1), which a double cannot hold; a conversion by way of floating point
        // would change the last digit.
        a.m_big = -9007199254740993LL;
        // The euro sign lies above 0xFF and would be lost in a Latin-1 conversion.
        a.m_letter = QChar(0x20AC);
        a.m_ansi = 'A';
        a.m_flag = true;
        a.m_color = TTestPersist::clBlue;
        a.m_members = TTestPersist::TMembers(TTestPersist::b | TTestPersist::d);
        a.m_real = 1234.5678901234;
        a.m_single = 0.1f;
        a.m_stamp = 45322.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
        a.m_day = 45322.0;
        a.m_clock = (7 * 3600 + 8 * 60 + 9) / 86400.0;
        a.m_text = QStringLiteral("Grüße <&> \"zitiert\"");
        a.m_any = 5;
        a.m_guid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

        TTestPersist b;
        TqzPropertyList la, lb;
        la.SetIsoFormat(iso);
        lb.SetIsoFormat(iso);
        la.SetInstance(&a);
        lb.SetInstance(&b);
        for (int i = 0; i < la.Count(); ++i) {
            TqzProperty& pa = *la.Properties(i);
            // Read-only properties would refuse the text, and objects are not set through text
            // here. Both kinds keep their defaults in a and b, so the comparison of all entries
            // below still holds for them.
            if (pa.IsWritable() && pa.TypeKind() != tkClass)
                prop(lb, pa.Name().toLatin1().constData()).SetAsString(pa.GetStringValue());
        }
        for (int i = 0; i < la.Count(); ++i)
            EXPECT_EQ(lb.Properties(i)->GetStringValue(), la.Properties(i)->GetStringValue())
                << la.Properties(i)->Name().toStdString() << (iso ? " iso" : " locale");
        EXPECT_EQ(b.m_int, a.m_int);
        EXPECT_EQ(b.m_unsigned, a.m_unsigned);
        EXPECT_EQ(b.m_big, a.m_big);
        EXPECT_EQ(b.m_letter, a.m_letter);
        EXPECT_EQ(b.m_ansi, a.m_ansi);
        EXPECT_EQ(b.m_flag, a.m_flag);
        EXPECT_EQ(b.m_color, a.m_color);
        EXPECT_EQ(b.m_members, a.m_members);
        EXPECT_DOUBLE_EQ(b.m_real, a.m_real);
        EXPECT_FLOAT_EQ(b.m_single, a.m_single);
        // 1e-8 days is just under a millisecond, which covers the rounding of a time rebuilt from
        // whole seconds.
        EXPECT_NEAR(b.m_stamp, a.m_stamp, 1e-8);
        EXPECT_EQ(b.m_day, a.m_day);
        EXPECT_NEAR(b.m_clock, a.m_clock, 1e-8);
        EXPECT_EQ(b.m_text, a.m_text);
        // The integer comes back as a string, so only the texts can be compared.
        EXPECT_EQ(b.m_any.toString(), QStringLiteral("5"));
        EXPECT_EQ(b.m_guid, a.m_guid);
    }
}

TEST(PropertyList, TextFormsOfTheKinds)
{
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    TTestPersist o;
    TqzPropertyList l;
    l.SetIsoFormat(true);
    l.SetInstance(&o);

    o.m_letter = QLatin1Char('A');
    EXPECT_EQ(prop(l, "Letter").GetStringValue(), QStringLiteral("0x0041"));
    // An empty text is a valid character value and means code 0. The next step shows that digits
    // without 0x are read as a decimal code.
    prop(l, "Letter").SetStringValue(QString());
    EXPECT_EQ(o.m_letter.unicode(), 0);
    prop(l, "Letter").SetStringValue(QStringLiteral("65"));
    EXPECT_EQ(o.m_letter, QLatin1Char('A'));

    o.m_int = 0;
    prop(l, "Int").SetStringValue(QStringLiteral("0x1F"));
    EXPECT_EQ(o.m_int, 31);

    o.m_members = TTestPersist::TMembers(TTestPersist::b | TTestPersist::d);
    EXPECT_EQ(prop(l, "Members").GetStringValue(), QStringLiteral("[b,d]"));
    EXPECT_EQ(prop(l, "Members.b").GetStringValue(), QStringLiteral("True"));
    EXPECT_EQ(prop(l, "Members.a").GetStringValue(), QStringLiteral("False"));
    o.m_members = {};
    EXPECT_EQ(prop(l, "Members").GetStringValue(), QStringLiteral("[]"));
    o.m_members = TTestPersist::a;
    prop(l, "Members").SetStringValue(QStringLiteral("[]")); // too short: unchanged
    EXPECT_EQ(o.m_members, TTestPersist::TMembers(TTestPersist::a));
    prop(l, "Members").SetStringValue(QStringLiteral("[B, d]")); // " d" names no member
    // "B" matches b without regard to case. The result is assigned as a whole, so the earlier
    // member a is gone.
    EXPECT_EQ(o.m_members, TTestPersist::TMembers(TTestPersist::b));
    // Writing a single member changes just its bit: {b} becomes {b,c}, and clearing b then leaves
    // {c}.
    prop(l, "Members.c").SetStringValue(QStringLiteral("yes"));
    EXPECT_EQ(o.m_members, TTestPersist::TMembers(TTestPersist::b | TTestPersist::c));
    prop(l, "Members.b").SetStringValue(QStringLiteral("FALSE"));
    EXPECT_EQ(o.m_members, TTestPersist::TMembers(TTestPersist::c));

    o.m_flag = true;
    EXPECT_EQ(prop(l, "Flag").GetStringValue(), QStringLiteral("True"));
    for (const char* t : { "true", "1" }) {
        // Reset in each round, so that a text that did nothing could not pass on the value left by
        // the previous one.
        o.m_flag = false;
        prop(l, "Flag").SetStringValue(QString::fromLatin1(t));
        EXPECT_TRUE(o.m_flag) << t;
    }
    prop(l, "Color").SetStringValue(QStringLiteral("clgreen"));
    EXPECT_EQ(o.m_color, TTestPersist::clGreen);
    prop(l, "Color").SetStringValue(QStringLiteral("2"));
    EXPECT_EQ(o.m_color, TTestPersist::clBlue);

    o.m_real = 1.5;
    EXPECT_EQ(prop(l, "Real").GetStringValue(), QStringLiteral("1.5"));
    prop(l, "Real").SetStringValue(QStringLiteral("2,25")); // the locale form as fallback
    EXPECT_EQ(o.m_real, 2.25);
    o.m_single = 0.1f;
    // 0.1f widened to double is 0.10000000149011612; cut to 15 significant digits it becomes this
    // text and not "0.1".
    EXPECT_EQ(prop(l, "Single").GetStringValue(), QStringLiteral("0.100000001490116"));
    // The rows mark where the form changes: 0.0001 is still written out, 0.00001 becomes 1E-5.
    // Exponents have no plus sign and no leading zeros.
    struct FloatRow {
        double v;
        const char* text;
    } floats[] = { { 0.0001, "0.0001" }, { 0.00001, "1E-5" }, { 1.5e20, "1.5E20" }, { -3, "-3" },
        { std::numeric_limits<double>::infinity(), "inf" }, { -std::numeric_limits<double>::infinity(), "-inf" },
        { std::numeric_limits<double>::quiet_NaN(), "nan" } };
    for (const FloatRow& r : floats) {
        o.m_real = r.v;
        EXPECT_EQ(prop(l, "Real").GetStringValue(), QString::fromLatin1(r.text));
    }
    prop(l, "Real").SetStringValue(QStringLiteral("INF"));
    EXPECT_TRUE(std::isinf(o.m_real) && o.m_real > 0);

    // The 56.789 seconds are cut to 56, not rounded up to 57.
    o.m_stamp = 45322.0 + (12 * 3600 + 34 * 60 + 56.789) / 86400.0;
    EXPECT_EQ(prop(l, "Stamp").GetStringValue(), QStringLiteral("20240131T123456"));
    prop(l, "Stamp").SetStringValue(prop(l, "Stamp").GetStringValue());
    EXPECT_NEAR(o.m_stamp, 45322.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0, 1e-9); // milliseconds are gone
    // A date property writes only the whole days, here dropping the 0.75; a time property writes
    // only the fraction.
    o.m_day = 45322.75;
    EXPECT_EQ(prop(l, "Day").GetStringValue(), QStringLiteral("20240131"));
    o.m_clock = 45322.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
    EXPECT_EQ(prop(l, "Clock").GetStringValue(), QStringLiteral("123456"));

    o.m_stamp = 0;
    EXPECT_EQ(prop(l, "Stamp").GetStringValue(), QString());
    prop(l, "Stamp").SetAsString(QString()); // same text: nothing written, no failure
    // With a non-zero value the empty text is refused. The SetAsString call before it passed
    // because it compares with the current text first, and that was empty for a stamp of 0.
    o.m_stamp = 45322.5;
    expectInvalid(prop(l, "Stamp"), QString());
    EXPECT_EQ(o.m_stamp, 45322.5);

    o.m_any = QVariant();
    EXPECT_EQ(prop(l, "Any").GetStringValue(), QString());
    EXPECT_EQ(prop(l, "Any.Type").GetStringValue(), QStringLiteral("Unassigned"));
    o.m_any = 5;
    EXPECT_EQ(prop(l, "Any").GetStringValue(), QStringLiteral("5"));
    EXPECT_EQ(prop(l, "Any.Type").GetStringValue(), QStringLiteral("Integer"));
    // Assigning text replaces the integer by a string, so the type of the variant changes with it.
    prop(l, "Any").SetAsString(QStringLiteral("6"));
    EXPECT_EQ(o.m_any.metaType().id(), QMetaType::QString);
    EXPECT_EQ(prop(l, "Any.Type").GetStringValue(), QStringLiteral("String"));
    // A variant holding a null pointer is not the same as an unassigned one, yet both give an
    // empty text.
    o.m_any = QVariant::fromValue(nullptr);
    EXPECT_EQ(prop(l, "Any").GetStringValue(), QString());

    o.m_guid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    EXPECT_EQ(prop(l, "Guid").GetStringValue(), QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
    o.Sub()->setObjectName(QStringLiteral("sub1"));
    // An object property has the object's name as its text.
    EXPECT_EQ(prop(l, "Sub").GetStringValue(), QStringLiteral("sub1"));
}

TEST(PropertyList, LocaleModeUsesTheGermanForms)
{
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    TTestPersist o;
    TqzPropertyList l;
    l.SetInstance(&o); // not ISO
    o.m_real = 1.5;
    EXPECT_EQ(prop(l, "Real").GetStringValue(), QStringLiteral("1,5"));
    // In locale mode the dot form is refused, whereas ISO mode accepts the comma form as a
    // fallback; the tolerance works in one direction only.
    expectInvalid(prop(l, "Real"), QStringLiteral("1.5"));
    o.m_stamp = 45322.0 + (12 * 3600 + 34 * 60 + 56) / 86400.0;
    EXPECT_EQ(prop(l, "Stamp").GetStringValue(), QStringLiteral("31.01.2024 12:34:56"));
    // At midnight the time part is left out of the text.
    o.m_stamp = 45322.0;
    EXPECT_EQ(prop(l, "Stamp").GetStringValue(), QStringLiteral("31.01.2024"));
    prop(l, "Stamp").SetStringValue(QStringLiteral("01.02.2024 06:07:08"));
    EXPECT_NEAR(o.m_stamp, 45323.0 + (6 * 3600 + 7 * 60 + 8) / 86400.0, 1e-9);
    o.m_clock = (7 * 3600 + 8 * 60 + 9) / 86400.0;
    EXPECT_EQ(prop(l, "Clock").GetStringValue(), QStringLiteral("07:08:09"));
}

// Texts that are no value of the kind raise "Invalid property value." and keep the value.
TEST(PropertyList, RejectsTextsOutsideTheKind)
{
    TTestPersist o;
    // Set to recognisable values, so the checks at the end can tell that none of the refused texts
    // reached a field.
    o.m_int = 3;
    o.m_flag = true;
    o.m_color = TTestPersist::clGreen;
    TqzPropertyList l;
    l.SetIsoFormat(true);
    l.SetInstance(&o);
    // Several rows sit just past a limit: 4294967296 is 2^32, colour 3 follows the highest value
    // 2, and 0x110000 is one above the last Unicode code point. For the Boolean, neither the
    // number 2 nor the German word is a value.
    struct Row {
        const char* prop;
        const char* text;
    } rows[] = {
        { "Int", "abc" },
        { "Int", "1.5" },
        { "Int", "4294967296" },
        { "Unsigned", "-1" },
        { "Flag", "2" },
        { "Flag", "wahr" },
        { "Color", "3" },
        { "Color", "-1" },
        { "Color", "clPink" },
        { "Letter", "0x110000" },
        { "Real", "1,5x" },
        { "Stamp", "2024-02-30T00:00:00" },
        { "Guid", "{xyz}" },
        { "Big", "12a" },
    };
    for (const Row& r : rows)
        expectInvalid(prop(l, r.prop), QString::fromLatin1(r.text));
    EXPECT_EQ(o.m_int, 3);
    EXPECT_TRUE(o.m_flag);
    EXPECT_EQ(o.m_color, TTestPersist::clGreen);
}
