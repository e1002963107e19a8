#pragma once

// Patterns are in the FormatDateTime language ("m" month, "n" minute, "mm" after "h" minutes).
// The locale facts that formatting of numbers and dates uses ("the user's locale" of the
// programs). One process-wide instance, injectable: tests set the C or the German form.

#include <QLocale>
#include <QString>

#include <array>

namespace qz {

struct FormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar ListSeparator = QLatin1Char(',');
    QString ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString CurrencyString = QStringLiteral("$");
    int CurrencyDecimals = 2;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // Sunday first
    std::array<QString, 7> LongDayNames; // Sunday first
    int TwoDigitYearCenturyWindow = 50;

    // The invariant form: "." decimals, English names (what wire and file formats use).
    static FormatSettings invariant();
    // German: "," decimals, "." thousands, "dd.MM.yyyy".
    static FormatSettings german();
    // Taken from a Qt locale.
    static FormatSettings fromLocale(const QLocale& locale);

    // The process-wide settings (initially from the system locale). Not thread-safe to change:
    // set them at start-up or in tests.
    static const FormatSettings& current();
    static void setCurrent(const FormatSettings& fs);
};

// Sets the process-wide format settings for a scope and restores them afterwards (tests).
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const FormatSettings& fs)
        : m_saved(FormatSettings::current())
    {
        FormatSettings::setCurrent(fs);
    }
    ~ScopedFormatSettings() { FormatSettings::setCurrent(m_saved); }
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    FormatSettings m_saved;
};

} // namespace qz
