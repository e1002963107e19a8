/*
 * Answers questions about locales from a fixed table keyed by a numeric language id, with Qt
 * supplying the language and country names and ISO codes. A locale object finds its table row
 * through its id at each query, and code pages come from the script group named in that row. The
 * list object creates its items in table order, which also decides which locale wins when several
 * share a language. Searching by name normalises the name first and then goes through one shared
 * list.
 */
#include "base/localize/qzLocales.h"

#include <QLocale>

#include <algorithm>
#include <set>

namespace {

// Script groups of the code pages a locale uses by default.
enum class CpGroup {
    Western,
    // Differs from Western in the OEM page alone: 437 instead of 850.
    WesternUS,
    Central,
    Cyrillic,
    Greek,
    Turkish,
    Hebrew,
    Arabic,
    Baltic,
    Thai,
    Japanese,
    ChineseSimplified,
    Korean,
    ChineseTraditional,
    Vietnamese,
    // For locales without a code page of their own. The small numbers codePagesOf returns for it
    // are kept out of the code page list.
    Unicode
};

struct CodePageSet {
    // The order of the members matters, since codePagesOf fills them by position.
    int ansi, oem, mac;
};

CodePageSet codePagesOf(CpGroup g)
{
    // There is no default label, so that compilers can warn about a group without a case. The
    // return after the switch serves values outside the enumeration.
    switch (g) {
    case CpGroup::Western:
        return { 1252, 850, 10000 };
    case CpGroup::WesternUS:
        return { 1252, 437, 10000 };
    case CpGroup::Central:
        return { 1250, 852, 10029 };
    case CpGroup::Cyrillic:
        return { 1251, 866, 10007 };
    case CpGroup::Greek:
        return { 1253, 737, 10006 };
    case CpGroup::Turkish:
        return { 1254, 857, 10081 };
    case CpGroup::Hebrew:
        return { 1255, 862, 10005 };
    case CpGroup::Arabic:
        return { 1256, 720, 10004 };
    case CpGroup::Baltic:
        return { 1257, 775, 10029 };
    case CpGroup::Thai:
        return { 874, 874, 10021 };
    case CpGroup::Japanese:
        return { 932, 932, 10001 };
    case CpGroup::ChineseSimplified:
        return { 936, 936, 10008 };
    case CpGroup::Korean:
        return { 949, 949, 10003 };
    case CpGroup::ChineseTraditional:
        return { 950, 950, 10002 };
    case CpGroup::Vietnamese:
        return { 1258, 1258, 10000 };
    case CpGroup::Unicode:
        return { 0, 1, 2 };
    }
    return { 0, 1, 2 };
}

struct LocaleRow {
    // The low ten bits are the primary language and the bits above them the variant: 0x0407 and
    // 0x0807 share the primary language 0x07.
    quint16 langId;
    const char* name; // language_COUNTRY as QLocale reads it
    int dialingCode; // the country's telephone code
    const char* country3; // ISO 3166 three-letter country code
    CpGroup codePages;
};

// The locales of the list, in id order (the order of enumeration).
const LocaleRow kLocales[] = {
    { 0x0401, "ar_SA", 966, "SAU", CpGroup::Arabic },
    { 0x0402, "bg_BG", 359, "BGR", CpGroup::Cyrillic },
    { 0x0403, "ca_ES", 34, "ESP", CpGroup::Western },
    { 0x0404, "zh_TW", 886, "TWN", CpGroup::ChineseTraditional },
    { 0x0405, "cs_CZ", 420, "CZE", CpGroup::Central },
    { 0x0406, "da_DK", 45, "DNK", CpGroup::Western },
    { 0x0407, "de_DE", 49, "DEU", CpGroup::Western },
    { 0x0408, "el_GR", 30, "GRC", CpGroup::Greek },
    { 0x0409, "en_US", 1, "USA", CpGroup::WesternUS },
    { 0x040B, "fi_FI", 358, "FIN", CpGroup::Western },
    { 0x040C, "fr_FR", 33, "FRA", CpGroup::Western },
    { 0x040D, "he_IL", 972, "ISR", CpGroup::Hebrew },
    { 0x040E, "hu_HU", 36, "HUN", CpGroup::Central },
    { 0x040F, "is_IS", 354, "ISL", CpGroup::Western },
    { 0x0410, "it_IT", 39, "ITA", CpGroup::Western },
    { 0x0411, "ja_JP", 81, "JPN", CpGroup::Japanese },
    { 0x0412, "ko_KR", 82, "KOR", CpGroup::Korean },
    { 0x0413, "nl_NL", 31, "NLD", CpGroup::Western },
    { 0x0414, "nb_NO", 47, "NOR", CpGroup::Western },
    { 0x0415, "pl_PL", 48, "POL", CpGroup::Central },
    { 0x0416, "pt_BR", 55, "BRA", CpGroup::Western },
    { 0x0418, "ro_RO", 40, "ROU", CpGroup::Central },
    { 0x0419, "ru_RU", 7, "RUS", CpGroup::Cyrillic },
    { 0x041A, "hr_HR", 385, "HRV", CpGroup::Central },
    { 0x041B, "sk_SK", 421, "SVK", CpGroup::Central },
    { 0x041C, "sq_AL", 355, "ALB", CpGroup::Central },
    { 0x041D, "sv_SE", 46, "SWE", CpGroup::Western },
    { 0x041E, "th_TH", 66, "THA", CpGroup::Thai },
    { 0x041F, "tr_TR", 90, "TUR", CpGroup::Turkish },
    { 0x0421, "id_ID", 62, "IDN", CpGroup::Western },
    { 0x0422, "uk_UA", 380, "UKR", CpGroup::Cyrillic },
    { 0x0423, "be_BY", 375, "BLR", CpGroup::Cyrillic },
    { 0x0424, "sl_SI", 386, "SVN", CpGroup::Central },
    { 0x0425, "et_EE", 372, "EST", CpGroup::Baltic },
    { 0x0426, "lv_LV", 371, "LVA", CpGroup::Baltic },
    { 0x0427, "lt_LT", 370, "LTU", CpGroup::Baltic },
    { 0x042A, "vi_VN", 84, "VNM", CpGroup::Vietnamese },
    { 0x0439, "hi_IN", 91, "IND", CpGroup::Unicode },
    { 0x043E, "ms_MY", 60, "MYS", CpGroup::Western },
    { 0x0804, "zh_CN", 86, "CHN", CpGroup::ChineseSimplified },
    { 0x0807, "de_CH", 41, "CHE", CpGroup::Western },
    { 0x0809, "en_GB", 44, "GBR", CpGroup::Western },
    { 0x080A, "es_MX", 52, "MEX", CpGroup::Western },
    { 0x080C, "fr_BE", 32, "BEL", CpGroup::Western },
    { 0x0810, "it_CH", 41, "CHE", CpGroup::Western },
    { 0x0813, "nl_BE", 32, "BEL", CpGroup::Western },
    { 0x0816, "pt_PT", 351, "PRT", CpGroup::Western },
    { 0x081D, "sv_FI", 358, "FIN", CpGroup::Western },
    { 0x0C04, "zh_HK", 852, "HKG", CpGroup::ChineseTraditional },
    { 0x0C07, "de_AT", 43, "AUT", CpGroup::Western },
    { 0x0C09, "en_AU", 61, "AUS", CpGroup::Western },
    { 0x0C0A, "es_ES", 34, "ESP", CpGroup::Western },
    { 0x0C0C, "fr_CA", 2, "CAN", CpGroup::Western },
    { 0x1004, "zh_SG", 65, "SGP", CpGroup::ChineseSimplified },
    { 0x1007, "de_LU", 352, "LUX", CpGroup::Western },
    { 0x1009, "en_CA", 2, "CAN", CpGroup::Western },
    { 0x100C, "fr_CH", 41, "CHE", CpGroup::Western },
    { 0x1407, "de_LI", 41, "LIE", CpGroup::Western },
    { 0x1409, "en_NZ", 64, "NZL", CpGroup::Western },
    { 0x140C, "fr_LU", 352, "LUX", CpGroup::Western },
    { 0x1809, "en_IE", 353, "IRL", CpGroup::Western },
    { 0x1C09, "en_ZA", 27, "ZAF", CpGroup::Western },
};

const LocaleRow* rowOf(quint32 localeId)
{
    // The bits above the low sixteen are dropped, so 0x00010407 finds the row of 0x0407. An id
    // that is not in the table gives a null pointer.
    const quint16 langId = quint16(localeId & 0xFFFF);
    for (const LocaleRow& r : kLocales)
        if (r.langId == langId)
            return &r;
    return nullptr;
}

QString hex4(quint16 v)
{
    // Padded to four digits and put in upper case: 0x040c becomes "040C".
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString TqzLocaleInfo::GetLocaleText(int infoType) const
{
    // An id outside the table gives an empty text for every type of information.
    const LocaleRow* row = rowOf(FLocaleID);
    if (!row)
        return {};
    // The row's name selects Qt's data, so the names and ISO codes below depend on Qt being able
    // to read it.
    const QLocale loc(QString::fromLatin1(row->name));
    const CodePageSet cp = codePagesOf(row->codePages);
    const QString englishLang = QLocale::languageToString(loc.language());
    const QString englishCountry = QLocale::territoryToString(loc.territory());
    switch (infoType) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE:
        return hex4(row->langId);
    case LOCALE_SLANGUAGE:
        // Qt names a language only in English and in itself; the English name stands for the one
        // in the user's language, with the country the way the language dialogs list it.
        return englishLang + QStringLiteral(" (") + englishCountry + QLatin1Char(')');
    case LOCALE_SABBREVLANGNAME:
        return QLocale::languageToCode(loc.language(), QLocale::ISO639Part2).toUpper();
    case LOCALE_SNATIVELANGNAME:
        return loc.nativeLanguageName();
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY:
        // Numbers are returned as decimal text, here "49" for de_DE, so that GetLocaleNumber can
        // read them back.
        return QString::number(row->dialingCode);
    case LOCALE_SCOUNTRY:
    // Both types give the English name, for the same reason as the language name above.
    case LOCALE_SENGCOUNTRY:
        return englishCountry;
    case LOCALE_SABBREVCTRYNAME:
        return QString::fromLatin1(row->country3);
    case LOCALE_SNATIVECTRYNAME:
        return loc.nativeTerritoryName();
    case LOCALE_IDEFAULTCODEPAGE:
        // The default code page is the OEM one; the ANSI page has its own type below. For de_DE
        // they are 850 and 1252.
        return QString::number(cp.oem);
    case LOCALE_SISO639LANGNAME:
        return QLocale::languageToCode(loc.language(), QLocale::ISO639Part1);
    case LOCALE_SISO3166CTRYNAME:
        return QLocale::territoryToCode(loc.territory());
    case LOCALE_SENGLANGUAGE:
        return englishLang;
    case LOCALE_IDEFAULTANSICODEPAGE:
        return QString::number(cp.ansi);
    case LOCALE_IDEFAULTMACCODEPAGE:
        return QString::number(cp.mac);
    default:
        return {};
    }
}

int TqzLocaleInfo::GetLocaleNumber(int infoType) const
{
    bool ok = false;
    // The text is read as decimal, which suits dialling codes and code pages. Text that is not a
    // number, an unknown id and an unknown type all give 0. The ANSI page of a Unicode locale such
    // as hi_IN is 0 as well, so 0 does not prove a failure.
    const int v = GetLocaleText(infoType).toInt(&ok);
    return ok ? v : 0;
}

TqzLocalesList::TqzLocalesList(TqzLocalesKind AKind)
    : FKind(AKind)
{
    // Every locale of the table is both installed and supported: Qt carries the data of all.
    std::set<int> pages;
    for (const LocaleRow& r : kLocales) {
        // Qt falls back to the C locale for a name it cannot read. Such a row would carry the
        // wrong names, so it gets no item and adds no code pages.
        if (QLocale(QString::fromLatin1(r.name)).language() == QLocale::C)
            continue;
        // Items are held by pointer, so the addresses returned by the search methods stay valid
        // while the list lives.
        FItems.push_back(std::make_unique<TqzLocaleInfo>(r.langId));
        const CodePageSet cp = codePagesOf(r.codePages);
        // Values up to 2 are the Unicode group's numbers, not pages to offer. Macintosh pages are
        // not collected.
        if (cp.ansi > 2)
            pages.insert(cp.ansi);
        if (cp.oem > 2)
            pages.insert(cp.oem);
    }
    // No script group names this page, so it is added by hand. It is the greatest number and
    // therefore comes last.
    pages.insert(65001);
    for (int p : pages) {
        // Both lists are filled together, so an index means the same page in each. The set removes
        // duplicates and sorts by number, which puts 437 before 1250; sorted as text they would be
        // the other way round.
        FCodePages << QString::number(p);
        FCodePageNumbers << p;
    }
}

void TqzLocalesList::FillStrings(QStringList& AStrings, int InfoType, QList<quint32>* objects) const
{
    for (const auto& item : FItems) {
        // Strings are appended to what the caller passes in. An empty text is added too, so that
        // strings and ids stay in step; for matching indexes both lists have to start at the same
        // length.
        AStrings << item->GetLocaleText(InfoType);
        if (objects)
            *objects << item->LocaleID();
    }
}

const TqzLocaleInfo* TqzLocalesList::GetItemFromLangID(quint16 LANGID) const
{
    for (const auto& item : FItems)
        if (item->LANGID() == LANGID)
            return item.get();
    return nullptr;
}

const TqzLocaleInfo* TqzLocalesList::GetItemFromLangIDPrimary(quint16 LangIDPrimary) const
{
    // Several locales can share a primary language, and the first in table order is returned:
    // 0x0407 comes before 0x0807.
    for (const auto& item : FItems)
        if (item->LangIDPrimary() == LangIDPrimary)
            return item.get();
    return nullptr;
}

const TqzLocaleInfo* TqzLocalesList::GetItemFromLocaleID(quint32 LocaleID) const
{
    // The whole id is compared, including the bits above the low sixteen that rowOf ignores.
    for (const auto& item : FItems)
        if (item->LocaleID() == LocaleID)
            return item.get();
    return nullptr;
}

TqzLocalesList& LocalesList()
{
    // Created on first use and kept until the program ends, so pointers to its items can be held
    // that long.
    static TqzLocalesList list(lkSupported);
    return list;
}

const TqzLocaleInfo* FindLocaleInfo(const QString& name)
{
    // "de_at" becomes "DE-AT", so case and the kind of separator do not matter. An encoding suffix
    // is not cut off here and would prevent a match.
    const QString tag = LocaleNameToTag(name).toUpper();
    if (tag.isEmpty())
        return nullptr;
    const TqzLocalesList& list = LocalesList();
    // A bare language is first tried as its own country: "pt" becomes "PT-PT" and finds pt_PT,
    // although pt_BR stands earlier in the table. For a full tag the doubled form matches nothing
    // and does no harm.
    const QString doubled = tag + QLatin1Char('-') + tag;
    for (int i = 0; i < list.Count(); ++i) {
        const TqzLocaleInfo& item = list.Items(i);
        const QString iso
            = (item.ISOAbbreviatedLangName() + QLatin1Char('-') + item.ISOAbbreviatedCountryName()).toUpper();
        if (iso == tag || iso == doubled)
            return &item;
    }
    // This pass serves a bare language whose code is not its country's: "sv" has no "SV-SV" and
    // takes the first Swedish entry, sv_SE. It compares the whole tag, so a known language with an
    // unlisted country still gives a null pointer.
    for (int i = 0; i < list.Count(); ++i) {
        const TqzLocaleInfo& item = list.Items(i);
        if (item.ISOAbbreviatedLangName().toUpper() == tag)
            return &item;
    }
    return nullptr;
}

QString NormalizeLocaleName(const QString& name, const QString& separator)
{
    QString s = name;
    s.replace(QLatin1Char('_'), QLatin1Char('-'));
    const qsizetype dash = s.indexOf(QLatin1Char('-'));
    // A name without a separator is returned with its case unchanged: "DE" stays "DE".
    if (dash < 0)
        return s;
    // Only the first dash is replaced by the separator, and all that follows it is put in upper
    // case: "zh_hant_tw" with "_" gives "zh_HANT-TW".
    return s.left(dash).toLower() + separator + s.mid(dash + 1).toUpper();
}

QString LocaleNameToTag(const QString& name)
{
    // "DE_de" becomes "de-DE".
    return NormalizeLocaleName(name, QStringLiteral("-"));
}
