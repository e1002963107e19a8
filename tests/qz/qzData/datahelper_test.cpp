/*
 * Checks the static conversions of TqzDataHelper between data values, texts and time stamps, along
 * with its debug values and global options. Most conversions are compared with fixed tables, while
 * the ISO reader is compared with Python on 400 generated texts and then with the helper's own
 * writer. Number texts depend on the format settings in force, so those tests install a scoped
 * setting before they convert. Debug values and options are reached through static calls and
 * outlive a single statement, so their test depends on the order of its steps.
 */
#include "qz/qzData/qzDataClasses.h"
#include "qz/qzData/qzDataHelper.h"

#include "base/ISO8601.h"
#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"
#include "support/testutil.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <random>

TEST(DataHelper, EveryDataTypeNameReadsBack)
{
    for (int i = 0; i < TqzDataTypeCount; ++i) {
        const auto t = static_cast<TqzDataType>(i);
        const QString name = TqzDataHelper::DataTypeToStr(t);
        EXPECT_EQ(TqzDataHelper::StrToDataType(name), t) << name.toStdString();
        // Reading ignores case, unlike the channel type names in the next test.
        EXPECT_EQ(TqzDataHelper::StrToDataType(name.toUpper()), t) << name.toStdString();
    }
    // These texts differ from the enum identifiers. The loop would still pass if writer and reader
    // changed together, so they are pinned here.
    EXPECT_EQ(TqzDataHelper::DataTypeToStr(odtVoid), QStringLiteral("gpsdata"));
    EXPECT_EQ(TqzDataHelper::DataTypeToStr(odtCANMessageFD), QStringLiteral("candatafd"));
    EXPECT_EQ(TqzDataHelper::DataTypeToStr(odtGPS), QStringLiteral("gpslocation"));
    EXPECT_EQ(TqzDataHelper::StrToDataType(QStringLiteral("DOUBLE")), odtDouble);
    // A text outside the table gives odtUnknown and does not throw, and an empty text does the
    // same.
    EXPECT_EQ(TqzDataHelper::StrToDataType(QStringLiteral("float64")), odtUnknown);
    EXPECT_EQ(TqzDataHelper::StrToDataType(QString()), odtUnknown);
}

TEST(DataHelper, ChannelTypeNamesAreCaseSensitive)
{
    const std::pair<TylfChannelType, const char*> table[] = {
        { ylfctNotSupported, "unsupported" },
        { ylfctScalar, "scalar" },
        { ylfctVector, "vector" },
        { ylfctMatrix, "matrix" },
        { ylfctBinary, "binary" },
    };
    for (const auto& [type, text] : table) {
        EXPECT_EQ(TqzDataHelper::ChannelTypeToStr(type), QLatin1String(text));
        EXPECT_EQ(TqzDataHelper::StrToChannelType(QLatin1String(text)), type) << text;
    }
    // A text in the wrong case ends in the same value as the text "unsupported", so a caller
    // cannot tell a misread name from a channel that is really unsupported.
    EXPECT_EQ(TqzDataHelper::StrToChannelType(QStringLiteral("Scalar")), ylfctNotSupported);
}

TEST(DataHelper, ElementSizes)
{
    // Size 0 stands for types without a fixed element size, and also for odtUnknown. Code that
    // divides by the size must handle it first.
    const std::pair<TqzDataType, int> table[] = {
        { odtInt8, 1 },
        { odtUInt8, 1 },
        { odtBool, 1 },
        { odtInt16, 2 },
        { odtUint16, 2 },
        { odtInt32, 4 },
        { odtUint32, 4 },
        { odtFloat, 4 },
        { odtInt64, 8 },
        { odtUint64, 8 },
        { odtDouble, 8 },
        { odtGPS, 24 },
        { odtString, 0 },
        { odtUnknown, 0 },
        { odtVoid, 0 },
        { odtCANMessage, 0 },
        { odtJPG, 0 },
    };
    for (const auto& [type, size] : table)
        EXPECT_EQ(TqzDataHelper::DataElementSize(type), size) << TqzDataHelper::DataTypeToStr(type).toStdString();
}

TEST(DataHelper, FormatValueAdaptiveInCAndGermanLocale)
{
    struct Case {
        double value;
        const char* c;
        const char* de;
        const char* helper; // TqzDataHelper::FloatToStr, C locale
    };
    // Decimals shrink as the magnitude grows: five at 0.005, three at 0.5, two at 5, one at 50 and
    // 500, none at 5000. 1e9 is still written out, while 2e9 takes the exponent form with five
    // decimals. 1e-13 counts as zero. The two functions differ only in the zero rows, "0.0"
    // against "0.00000".
    const Case cases[] = {
        { 0, "0.0", "0,0", "0.00000" },
        { 1e-13, "0.0", "0,0", "0.00000" },
        { 0.005, "0.00500", "0,00500", "0.00500" },
        { 0.5, "0.500", "0,500", "0.500" },
        { -0.5, "-0.500", "-0,500", "-0.500" },
        { 5, "5.00", "5,00", "5.00" },
        { 50, "50.0", "50,0", "50.0" },
        { 500, "500.0", "500,0", "500.0" },
        { 5000, "5000", "5000", "5000" },
        { 123456.7, "123457", "123457", "123457" },
        { 1e9, "1000000000", "1000000000", "1000000000" },
        { 2e9, "2.00000E+09", "2,00000E+09", "2.00000E+09" },
        { 1.5e10, "1.50000E+10", "1,50000E+10", "1.50000E+10" },
    };
    {
        // The inner block ends the life of these settings before the German ones are installed
        // below.
        qz::ScopedFormatSettings c(qz::FormatSettings::invariant());
        for (const Case& k : cases) {
            EXPECT_EQ(FormatValueAdaptive(k.value), QLatin1String(k.c)) << k.value;
            EXPECT_EQ(TqzDataHelper::FloatToStr(k.value), QLatin1String(k.helper)) << k.value;
        }
    }
    qz::ScopedFormatSettings de(qz::FormatSettings::german());
    for (const Case& k : cases)
        EXPECT_EQ(FormatValueAdaptive(k.value), QLatin1String(k.de)) << k.value;
}

TEST(DataHelper, VariantConversionsReadOrdinaryStrings)
{
    qz::ScopedFormatSettings c(qz::FormatSettings::invariant());
    EXPECT_EQ(TqzDataHelper::VarToString(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(TqzDataHelper::VarToString(QByteArray("abc")), QStringLiteral("abc"));
    EXPECT_EQ(TqzDataHelper::VarToFloat(QStringLiteral("2.5")), 2.5);
    // Text that is no number gives 0 without an exception, so the result alone does not show
    // whether the text was valid.
    EXPECT_EQ(TqzDataHelper::VarToFloat(QStringLiteral("x")), 0.0);
    EXPECT_EQ(TqzDataHelper::VarToInt(QStringLiteral("42")), 42);
    // Integer text is not read as a fraction and then rounded: "4.2" gives 0, not 4. Only a
    // variant that holds a double is rounded, as checked further down.
    EXPECT_EQ(TqzDataHelper::VarToInt(QStringLiteral("4.2")), 0);
    // Booleans come from text only as integers.
    EXPECT_TRUE(TqzDataHelper::VarToBool(QStringLiteral("3")));
    EXPECT_FALSE(TqzDataHelper::VarToBool(QStringLiteral("true")));

    // An empty variant and one that holds a null pointer are told apart and get different words.
    EXPECT_EQ(TqzDataHelper::VarToString(QVariant()), QStringLiteral("Leer"));
    EXPECT_EQ(TqzDataHelper::VarToString(QVariant::fromValue(nullptr)), QStringLiteral("Null"));
    EXPECT_EQ(TqzDataHelper::VarToString(0.0), QStringLiteral("0.00000"));
    // The words for booleans stay German although the invariant settings are active; only number
    // formats follow the settings.
    EXPECT_EQ(TqzDataHelper::VarToString(true), QStringLiteral("Wahr"));
    EXPECT_EQ(TqzDataHelper::VarToString(-7), QStringLiteral("-7"));
    EXPECT_EQ(TqzDataHelper::VarToInt(2.5), 2); // halves to the even neighbour
    EXPECT_EQ(TqzDataHelper::VarToInt(3.5), 4);
    // True becomes -1 as an integer but 65535 as a float. The two conversions cannot be swapped
    // for one another, and a caller should test for non-zero instead of 1.
    EXPECT_EQ(TqzDataHelper::VarToInt(true), -1);
    EXPECT_EQ(TqzDataHelper::VarToFloat(true), 65535.0);

    // Installed on top of the invariant settings, which are still alive; the two objects end in
    // reverse order. From here on the decimal comma is the valid separator.
    qz::ScopedFormatSettings de(qz::FormatSettings::german());
    EXPECT_EQ(TqzDataHelper::VarToFloat(QStringLiteral("2,5")), 2.5);
}

TEST(DataHelper, ChannelNamesAndNameParts)
{
    // White space at both ends is cut, inner blanks become underscores and the listed punctuation
    // is dropped without a substitute. " Temp: 1" loses its leading blank and the colon, and the
    // remaining blank gives "Temp_1". Dot, minus, umlauts and the euro sign stay.
    const std::pair<QString, QString> table[] = {
        { QStringLiteral(" Temp: 1"), QStringLiteral("Temp_1") },
        { QStringLiteral("a\"b'c(d)e*f+g,h/i:j;k<l=m>n?o[p]q\\r|s"), QStringLiteral("abcdefghijklmnopqrs") },
        { QStringLiteral("\t Druck vorne\r\n"), QStringLiteral("Druck_vorne") },
        { QStringLiteral("Öl-Temp.1 €"), QStringLiteral("Öl-Temp.1_€") },
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(TqzDataHelper::GetValidChannelname(in), out) << in.toStdString();

    // The short name is the part after the last dot; an empty name stays empty.
    EXPECT_EQ(TqzDataHelper::GetShortName(QStringLiteral("dev.app.temp")), QStringLiteral("temp"));
    EXPECT_EQ(TqzDataHelper::GetShortName(QString()), QString());
    EXPECT_EQ(TqzDataHelper::GetNameParts(QStringLiteral("dev.app.temp")),
        (QStringList { QStringLiteral("dev"), QStringLiteral("app"), QStringLiteral("temp") }));
}

TEST(DataHelper, TimeStamps)
{
    // Time stamps are whole nanoseconds, so 1.5 s is 1,500,000,000. Times before zero are negative
    // and not clamped.
    EXPECT_EQ(TqzDataHelper::SecondsToTimestamp(1.5), 1'500'000'000);
    EXPECT_EQ(TqzDataHelper::SecondsToTimestamp(-0.000000001), -1);
    // Day 25569 of TDateTime is 1970-01-01, the zero of the time stamps. One day of 86,400 s in
    // nanoseconds leads to day 25570.
    EXPECT_EQ(TqzDataHelper::DateTimeToTimestamp(25569.0), 0);
    EXPECT_EQ(TqzDataHelper::TimestampToDateTime(86'400'000'000'000LL), 25570.0);

    const TqzTimestamp ts = 1'706'704'496'789'000'000LL; // 2024-01-31 12:34:56.789 UTC
    EXPECT_EQ(TqzDataHelper::TimestampToISOTime(ts), QStringLiteral("2024-01-31T12:34:56.789Z"));
    // Equality would be too strict: a double near day 45322 moves in steps of about 0.6
    // microseconds, hence the tolerance of 1000 ns.
    EXPECT_NEAR(double(TqzDataHelper::ISOTimeToTimestamp(QStringLiteral("2024-01-31T12:34:56.789Z")) - ts), 0, 1000);
    // 13:34 at one hour ahead of UTC is the same instant as 12:34 UTC, so the designator is
    // subtracted.
    EXPECT_NEAR(
        double(TqzDataHelper::ISOTimeToTimestamp(QStringLiteral("2024-01-31T13:34:56.789+01:00")) - ts), 0, 1000);
    // A date without a time is refused and not read as midnight.
    EXPECT_THROW(TqzDataHelper::ISOTimeToTimestamp(QStringLiteral("2024-01-31")), ETextDataError);
    try {
        TqzDataHelper::ISOTimeToTimestamp(QStringLiteral("gestern"));
        // Reached only when nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message text is checked as well.
        ADD_FAILURE();
    } catch (const ETextDataError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"gestern\" ist kein gültiges ISO Datum/Zeit."));
    }
}

// Every form the reader accepts gives the instant that Python's datetime.fromisoformat gives
// (a text without designator counts as UTC).
TEST(DataHelper, IsoTextsAgreeWithPython)
{
    // The fixed seed makes a failure repeatable with the same build.
    std::mt19937 rng(11);
    // Days stop at 28, so each combination of year and month gives a valid date.
    std::uniform_int_distribution<int> year(1901, 2199), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59),
        second(0, 59), ms(0, 999), pick(0, 1000);
    const char* zones[] = { "", "Z", "+01:00", "+0130", "-05", "-03:30", "+00:00", "+14:00", "-1200" };
    QStringList texts;
    for (int i = 0; i < 400; ++i) {
        const bool basicDate = pick(rng) % 2;
        const int timeForm = pick(rng) % 4; // hh:mm:ss, hhmmss, hh:mm, hhmm
        // Only the first two time forms have seconds, and a fraction may follow only those.
        const bool withMs = timeForm < 2 && pick(rng) % 2;
        QString t = basicDate ? QString::asprintf("%04d%02d%02d", year(rng), month(rng), day(rng))
                              : QString::asprintf("%04d-%02d-%02d", year(rng), month(rng), day(rng));
        // Four of the five remainders choose the T, the fifth a blank, which both readers must
        // accept as separator.
        t += pick(rng) % 5 ? QLatin1Char('T') : QLatin1Char(' ');
        const int h = hour(rng), m = minute(rng), s = second(rng);
        switch (timeForm) {
        case 0:
            t += QString::asprintf("%02d:%02d:%02d", h, m, s);
            break;
        case 1:
            t += QString::asprintf("%02d%02d%02d", h, m, s);
            break;
        case 2:
            t += QString::asprintf("%02d:%02d", h, m);
            break;
        default:
            t += QString::asprintf("%02d%02d", h, m);
            break;
        }
        if (withMs)
            t += QString::asprintf(".%03d", ms(rng));
        t += QLatin1String(zones[pick(rng) % std::size(zones)]);
        texts << t;
    }

    QByteArray out;
    // The script prints one line per text, in nanoseconds like TqzTimestamp. Division by a
    // timedelta of one microsecond is done in integers, so Python adds no floating-point error of
    // its own.
    const QString script = QStringLiteral("import sys, datetime\n"
                                          "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
                                          "for line in sys.stdin.read().splitlines():\n"
                                          "    try:\n"
                                          "        d = datetime.datetime.fromisoformat(line)\n"
                                          "    except ValueError:\n"
                                          "        print('ERR'); continue\n"
                                          "    if d.tzinfo is None: d = d.replace(tzinfo=datetime.timezone.utc)\n"
                                          "    print((d - epoch) // datetime.timedelta(microseconds=1) * 1000)\n");
    // All texts go through one Python process, one per input line. Without its output there is
    // nothing to compare, so the test stops here on failure.
    ASSERT_EQ(qztest::runPython(script, {}, &out, texts.join(QLatin1Char('\n')).toUtf8()), 0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Texts and results are paired by index below, which is valid only while both lists have the
    // same length.
    ASSERT_EQ(lines.size(), texts.size());
    int compared = 0;
    for (int i = 0; i < texts.size(); ++i) {
        // Trimming also removes a carriage return that text output may leave before the line feed.
        const QByteArray py = lines[i].trimmed();
        ASSERT_NE(py, QByteArray("ERR")) << texts[i].toStdString(); // the table holds valid texts only
        const TqzTimestamp ours = TqzDataHelper::ISOTimeToTimestamp(texts[i]);
        // Date-time values carry about a microsecond of precision in these years.
        EXPECT_NEAR(double(ours - py.toLongLong()), 0, 2000) << texts[i].toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, 400);

    // Round trip through our own writer.
    for (int i = 0; i < 50; ++i) {
        // Gives multiples of 4000 s from 0 up to 4,000,000 s: a draw of 1 becomes 4e12 ns, or
        // 01:06:40 on the first day. The largest product before the division is 4e18 and fits in
        // 64 bits. Whole milliseconds are needed because the ISO text carries three decimals.
        const TqzTimestamp ts = (int64_t(pick(rng)) * 4'000'000'000'000'000LL) / 1000 / 1'000'000 * 1'000'000;
        EXPECT_NEAR(double(TqzDataHelper::ISOTimeToTimestamp(TqzDataHelper::TimestampToISOTime(ts)) - ts), 0, 2000);
    }
}

TEST(DataHelper, DebugValuesAndOptions)
{
    EXPECT_EQ(TqzDataHelper::GetDebugValue(QStringLiteral("databuffercreatecount")).toInt(), 0);
    TqzDataHelper::RegisterDebugValue(QStringLiteral("t.count"), QStringLiteral("Zähler"), 5);
    TqzDataHelper::IncDebugValue(QStringLiteral("t.count"));
    TqzDataHelper::IncDebugValue(QStringLiteral("t.count"));
    TqzDataHelper::DecDebugValue(QStringLiteral("t.count"));
    // Registered with 5, raised twice and lowered once: 5 + 2 - 1 = 6.
    EXPECT_EQ(TqzDataHelper::GetDebugValue(QStringLiteral("t.count")).toInt(), 6);
    TqzDataHelper::RegisterDebugValue(QStringLiteral("t.text"), QStringLiteral("Text"), QStringLiteral("a"));
    // Counting up a value that holds text leaves the text as it is.
    TqzDataHelper::IncDebugValue(QStringLiteral("t.text"));
    EXPECT_EQ(TqzDataHelper::GetDebugValue(QStringLiteral("t.text")).toString(), QStringLiteral("a"));
    // A name that was never registered reads as 0, so a misspelt name looks like a counter that
    // has not moved.
    EXPECT_EQ(TqzDataHelper::GetDebugValue(QStringLiteral("T.COUNT")), QVariant(0)); // names are case-sensitive

    EXPECT_FALSE(TqzDataHelper::CheckGlobalOption(dgoDebug));
    TqzDataHelper::SetGlobalOption(dgoDebug);
    EXPECT_TRUE(TqzDataHelper::CheckGlobalOption(dgoDebug));
    // Options are independent of each other: setting one must not switch on another.
    EXPECT_FALSE(TqzDataHelper::CheckGlobalOption(dgoSuppressNotifications));
    // Also returns the option to the state the first check expects, since it is kept outside this
    // test.
    TqzDataHelper::DeleteGlobalOption(dgoDebug);
    EXPECT_FALSE(TqzDataHelper::CheckGlobalOption(dgoDebug));
}
