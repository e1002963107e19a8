/*
 * Checks the spelling of locale names and the table of known locales. Table rows run names through
 * NormalizeLocaleName and FindLocaleInfo; the later tests read single entries of the shared
 * LocalesList() and copy one field of every entry into string lists.
 */
#include "base/localize/qzLocales.h"

#include <gtest/gtest.h>

namespace {

TEST(Locales, NormalizeLocaleName)
{
    struct Row {
        const char* name;
        const char* separator;
        const char* expected;
    };
    // Either separator is accepted in the name and replaced by the wanted one. The first part
    // becomes lower case and what follows upper case, so "zh_Hans_CN" gives "zh-HANS-CN". A name
    // without a separator is left as it is: "DE" stays "DE".
    const Row rows[] = {
        { "EN_us", "_", "en_US" },
        { "en_US", "-", "en-US" },
        { "de", "_", "de" },
        { "DE", "-", "DE" },
        { "pt-br", "_", "pt_BR" },
        { "zh_Hans_CN", "-", "zh-HANS-CN" },
        { "", "-", "" },
        { "_x", "-", "-X" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(NormalizeLocaleName(QString::fromLatin1(r.name), QString::fromLatin1(r.separator)),
            QString::fromLatin1(r.expected))
            << r.name;
    EXPECT_EQ(LocaleNameToTag(QStringLiteral("en_gb")), QStringLiteral("en-GB"));
}

TEST(Locales, FindLocaleInfo)
{
    struct Row {
        const char* name;
        quint32 localeId; // 0: none
    };
    // A name with a country must match as a pair: "en_DE" finds nothing and does not fall back to
    // "en". A language alone leads to one chosen locale, for "pt" 0x0816 and not the Brazilian
    // 0x0416.
    const Row rows[] = {
        { "de", 0x0407 }, // the German locale of Germany, not the first German one
        { "en", 0x0409 }, // the first English locale
        { "pt_BR", 0x0416 },
        { "pt-br", 0x0416 },
        { "pt", 0x0816 },
        { "de_AT", 0x0C07 },
        { "DE-ch", 0x0807 },
        { "ja", 0x0411 },
        { "xx", 0 },
        { "", 0 },
        { "en_DE", 0 },
    };
    for (const Row& r : rows) {
        const TqzLocaleInfo* info = FindLocaleInfo(QString::fromLatin1(r.name));
        EXPECT_EQ(info ? info->LocaleID() : 0u, r.localeId) << r.name;
    }
}

TEST(Locales, InfoOfOneLocale)
{
    // The low ten bits of the ID are the primary language and the bits above them the sublanguage:
    // 0x0807 is 2 * 1024 + 7, hence the 7 and 2 below.
    const TqzLocaleInfo* de = LocalesList().GetItemFromLangID(0x0807);
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(de->LangIDPrimary(), 7);
    EXPECT_EQ(de->LangIDSub(), 2);
    EXPECT_EQ(de->SortID(), 0);
    EXPECT_EQ(de->LanguageIndentifier(), QStringLiteral("0807"));
    EXPECT_EQ(de->ISOAbbreviatedLangName(), QStringLiteral("de"));
    EXPECT_EQ(de->ISOAbbreviatedCountryName(), QStringLiteral("CH"));
    EXPECT_EQ(de->AbbreviatedCountryName(), QStringLiteral("CHE"));
    EXPECT_EQ(de->EnglishLangName(), QStringLiteral("German"));
    EXPECT_EQ(de->EnglishCountryName(), QStringLiteral("Switzerland"));
    EXPECT_EQ(de->NativeLangName(), QStringLiteral("Schweizer Hochdeutsch"));
    EXPECT_EQ(de->CountryCode(), 41);
    EXPECT_EQ(de->CodePageANSI(), 1252);
    EXPECT_EQ(de->CodePageOEM(), 850);
    // An unknown field number gives an empty text, not an error.
    EXPECT_EQ(de->GetLocaleText(12345), QString());
    EXPECT_EQ(de->GetLocaleNumber(LOCALE_SENGLANGUAGE), 0); // not a number

    // An object made without a table entry starts with 0x0800, the Windows ID for the system's
    // default language.
    const TqzLocaleInfo fresh;
    EXPECT_EQ(fresh.LocaleID(), 0x0800u);
    EXPECT_TRUE(fresh.UseSystemACP());

    EXPECT_EQ(LocalesList().GetItemFromLangIDPrimary(0x07)->LocaleID(), 0x0407u);
    EXPECT_EQ(LocalesList().GetItemFromLocaleID(0x12345), nullptr);
    EXPECT_EQ(LocalesList().Kind(), lkSupported);
    EXPECT_TRUE(LocalesList().CodePages().contains(QStringLiteral("1252")));
    EXPECT_EQ(LocalesList().CodePages().size(), LocalesList().CodePageNumbers().size());
}

TEST(Locales, FillStringsAppends)
{
    QStringList names { QStringLiteral("schon da") };
    QList<quint32> ids;
    LocalesList().FillStrings(names, LOCALE_SISO639LANGNAME, &ids);
    ASSERT_EQ(names.size(), LocalesList().Count() + 1);
    EXPECT_EQ(names.front(), QStringLiteral("schon da"));
    const int de = int(ids.indexOf(0x0407));
    // Must stop here if the ID is missing: with -1 the index below would be 0 and hit the old
    // entry.
    ASSERT_GE(de, 0);
    // ids holds the new entries alone, while names began with one text, so the positions differ by
    // one.
    EXPECT_EQ(names[de + 1], QStringLiteral("de"));
}

} // namespace
