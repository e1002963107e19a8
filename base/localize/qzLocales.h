#pragma once

// The list of the system's locales that the language dialogs use to show language and country
// names, and the lookup of a locale by its name ("de", "pt_BR", "en-US").
//
// Each item carries a Windows-style locale id (LANGID in the low 16 bits: primary language in the
// low 10 bits, sublanguage above). The list holds the locales of our id table that Qt knows; the
// texts and numbers come from QLocale by the information types the dialogs ask for.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Information types of the locale texts.
enum : int {
    LOCALE_ILANGUAGE = 1,
    LOCALE_SLANGUAGE = 2,
    LOCALE_SABBREVLANGNAME = 3,
    LOCALE_SNATIVELANGNAME = 4,
    LOCALE_ICOUNTRY = 5,
    LOCALE_SCOUNTRY = 6,
    LOCALE_SABBREVCTRYNAME = 7,
    LOCALE_SNATIVECTRYNAME = 8,
    LOCALE_IDEFAULTLANGUAGE = 9,
    LOCALE_IDEFAULTCOUNTRY = 10,
    LOCALE_IDEFAULTCODEPAGE = 11,
    LOCALE_SISO639LANGNAME = 89,
    LOCALE_SISO3166CTRYNAME = 90,
    LOCALE_SENGLANGUAGE = 4097,
    LOCALE_SENGCOUNTRY = 4098,
    LOCALE_IDEFAULTANSICODEPAGE = 4100,
    LOCALE_IDEFAULTMACCODEPAGE = 4113,
};

class TqzLocaleInfo {
public:
    TqzLocaleInfo() = default;
    explicit TqzLocaleInfo(quint32 localeId)
        : FLocaleID(localeId)
    {
    }

    quint32 LocaleID() const { return FLocaleID; }
    bool UseSystemACP() const { return FUseSystemACP; }
    void SetUseSystemACP(bool on) { FUseSystemACP = on; }

    quint16 LANGID() const { return quint16(FLocaleID & 0xFFFF); }
    quint16 LangIDPrimary() const { return LANGID() & 0x3FF; }
    quint16 LangIDSub() const { return (LANGID() >> 10) & 0x3F; }
    quint16 SortID() const { return (FLocaleID >> 16) & 0xF; }

    // The locale text of an information type; empty for an unknown type or locale.
    QString GetLocaleText(int infoType) const;
    // The text read as an integer; 0 when it is not one.
    int GetLocaleNumber(int infoType) const;

    QString LanguageIndentifier() const { return GetLocaleText(LOCALE_ILANGUAGE); }
    QString LocalizedLangName() const { return GetLocaleText(LOCALE_SLANGUAGE); }
    QString AbbreviatedLangName() const { return GetLocaleText(LOCALE_SABBREVLANGNAME); }
    QString NativeLangName() const { return GetLocaleText(LOCALE_SNATIVELANGNAME); }
    int CountryCode() const { return GetLocaleNumber(LOCALE_ICOUNTRY); }
    QString LocalizedCountryName() const { return GetLocaleText(LOCALE_SCOUNTRY); }
    QString AbbreviatedCountryName() const { return GetLocaleText(LOCALE_SABBREVCTRYNAME); }
    QString NativeCountryName() const { return GetLocaleText(LOCALE_SNATIVECTRYNAME); }
    int DefaultLanguageId() const { return GetLocaleNumber(LOCALE_IDEFAULTLANGUAGE); }
    int DefaultCountryCode() const { return GetLocaleNumber(LOCALE_IDEFAULTCOUNTRY); }
    int CodePageOEM() const { return GetLocaleNumber(LOCALE_IDEFAULTCODEPAGE); }
    QString ISOAbbreviatedLangName() const { return GetLocaleText(LOCALE_SISO639LANGNAME); }
    QString ISOAbbreviatedCountryName() const { return GetLocaleText(LOCALE_SISO3166CTRYNAME); }
    QString EnglishLangName() const { return GetLocaleText(LOCALE_SENGLANGUAGE); }
    QString EnglishCountryName() const { return GetLocaleText(LOCALE_SENGCOUNTRY); }
    int CodePageANSI() const { return GetLocaleNumber(LOCALE_IDEFAULTANSICODEPAGE); }
    int CodePageMAC() const { return GetLocaleNumber(LOCALE_IDEFAULTMACCODEPAGE); }

private:
    quint32 FLocaleID = 0x0800; // the system default locale
    bool FUseSystemACP = true;
};

enum TqzLocalesKind { lkInstalled = 0, lkSupported = 1 };

class TqzLocalesList {
public:
    explicit TqzLocalesList(TqzLocalesKind AKind);

    int Count() const { return int(FItems.size()); }
    const TqzLocaleInfo& Items(int Index) const { return *FItems.at(size_t(Index)); }

    // Appends each item's locale text of InfoType, and (when given) its LocaleID to `objects`.
    // The list is not emptied first.
    void FillStrings(QStringList& AStrings, int InfoType, QList<quint32>* objects = nullptr) const;

    // The first item with that id, or none.
    const TqzLocaleInfo* GetItemFromLangID(quint16 LANGID) const;
    const TqzLocaleInfo* GetItemFromLangIDPrimary(quint16 LangIDPrimary) const;
    const TqzLocaleInfo* GetItemFromLocaleID(quint32 LocaleID) const;

    // Code page numbers as text ("1252"), and the numbers in the same order.
    const QStringList& CodePages() const { return FCodePages; }
    const QList<int>& CodePageNumbers() const { return FCodePageNumbers; }
    TqzLocalesKind Kind() const { return FKind; }

private:
    std::vector<std::unique_ptr<TqzLocaleInfo>> FItems;
    QStringList FCodePages;
    QList<int> FCodePageNumbers;
    TqzLocalesKind FKind;
};

// The process-wide list of supported locales, created on first use.
TqzLocalesList& LocalesList();

// The locale of a name such as "de", "de_DE", "pt-BR"; none when no item matches.
const TqzLocaleInfo* FindLocaleInfo(const QString& name);

// "_" becomes "-"; with a "-", the part before the first "-" in lower case, `separator`, the rest in
// upper case ("EN_us", "_" -> "en_US").
QString NormalizeLocaleName(const QString& name, const QString& separator);
QString LocaleNameToTag(const QString& name);
