// The locale facts taken from Qt's locales: their date and time patterns turned into the pattern
// language of FormatDateTime, with the am/pm texts, the separators and without the time zone.

#include "base/qzFormat.h"
#include "base/qzFormatSettings.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct LocaleCase {
    const char* locale;
    const char* dateTime; // DateTimeToStr
    const char* longDate; // FormatDateTime("dddddd")
    const char* shortTime; // FormatDateTime("t")
};

// The UI languages the programs ship (German, English) in their usual countries, the C locale,
// and two locales whose patterns quote text or bracket the zone.
const LocaleCase kCases[] = {
    { "de_DE", "17.12.2026 21:03:32", "Donnerstag, 17. Dezember 2026", "21:03" },
    { "en_US", "12/17/26 9:03:32 PM", "Thursday, December 17, 2026", "9:03 PM" },
    { "en_GB", "17/12/2026 21:03:32", "Thursday, 17 December 2026", "21:03" },
    { "C", "12/17/2026 21:03:32", "Thursday, December 17, 2026", "21:03" },
    { "es_ES", "17/12/26 21:03:32", "jueves, 17 de diciembre de 2026", "21:03" },
    { "ja_JP", "2026/12/17 21時03分32秒", "2026年12月17日木曜日", "21:03" },
};

} // namespace

TEST(FormatSettings, DateAndTimeTextsOfTheLocales)
{
    const TDateTime dt = qz::EncodeDateTime(2026, 12, 17, 21, 3, 32, 0);
    for (const LocaleCase& c : kCases) {
        SCOPED_TRACE(c.locale);
        const qz::FormatSettings fs = qz::FormatSettings::fromLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(qz::DateTimeToStr(dt, fs), QString::fromUtf8(c.dateTime));
        EXPECT_EQ(qz::FormatDateTime(QStringLiteral("dddddd"), dt, fs), QString::fromUtf8(c.longDate));
        EXPECT_EQ(qz::FormatDateTime(QStringLiteral("t"), dt, fs), QString::fromUtf8(c.shortTime));
        // The text reads back as the same moment (the reading knows numbers and separators only, not
        // the time's words of Japanese).
        if (QLatin1String(c.locale) == QLatin1String("ja_JP"))
            continue;
        TDateTime back = 0;
        ASSERT_TRUE(qz::TryStrToDateTime(qz::DateTimeToStr(dt, fs), back, fs));
        EXPECT_NEAR(back, dt, 1e-9);
    }
}
