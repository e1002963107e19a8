#include "base/qzFormatSettings.h"

#include <memory>

namespace qz {

namespace {

void fillEnglishNames(FormatSettings& fs)
{
    static const char* shortMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    static const char* longMonths[] = { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    static const char* shortDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* longDays[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = QString::fromLatin1(shortMonths[i]);
        fs.LongMonthNames[i] = QString::fromLatin1(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = QString::fromLatin1(shortDays[i]);
        fs.LongDayNames[i] = QString::fromLatin1(longDays[i]);
    }
}

// Turns a Qt date/time pattern into the pattern language of FormatDateTime ("mm" means
// minutes only after "h", so Qt's "mm" minutes become "nn").
QString fromQtPattern(QString p)
{
    p.replace(QStringLiteral("mm"), QStringLiteral("nn"));
    p.replace(QStringLiteral("HH"), QStringLiteral("hh"));
    p.replace(QLatin1Char('H'), QLatin1Char('h'));
    p.replace(QStringLiteral("MM"), QStringLiteral("mm"));
    p.replace(QLatin1Char('M'), QLatin1Char('m'));
    return p;
}

std::unique_ptr<FormatSettings>& slot()
{
    static std::unique_ptr<FormatSettings> s;
    return s;
}

} // namespace

FormatSettings FormatSettings::invariant()
{
    FormatSettings fs;
    fillEnglishNames(fs);
    fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    return fs;
}

FormatSettings FormatSettings::german()
{
    FormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ListSeparator = QLatin1Char(';');
    fs.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.TimeAMString.clear();
    fs.TimePMString.clear();
    fs.CurrencyString = QStringLiteral("€");
    static const char* shortMonths[]
        = { "Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez" };
    static const char* longMonths[] = { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August",
        "September", "Oktober", "November", "Dezember" };
    static const char* shortDays[] = { "So", "Mo", "Di", "Mi", "Do", "Fr", "Sa" };
    static const char* longDays[] = { "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag" };
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = QString::fromUtf8(shortMonths[i]);
        fs.LongMonthNames[i] = QString::fromUtf8(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = QString::fromUtf8(shortDays[i]);
        fs.LongDayNames[i] = QString::fromUtf8(longDays[i]);
    }
    return fs;
}

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return invariant();
    if (locale.language() == QLocale::German)
        return german();
    FormatSettings fs = invariant();
    auto firstChar = [](const QString& s, QChar def) { return s.isEmpty() ? def : s.at(0); };
    fs.DecimalSeparator = firstChar(locale.decimalPoint(), QLatin1Char('.'));
    fs.ThousandSeparator = firstChar(locale.groupSeparator(), QLatin1Char(','));
    fs.ShortDateFormat = fromQtPattern(locale.dateFormat(QLocale::ShortFormat));
    fs.LongDateFormat = fromQtPattern(locale.dateFormat(QLocale::LongFormat));
    fs.ShortTimeFormat = fromQtPattern(locale.timeFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = fromQtPattern(locale.timeFormat(QLocale::LongFormat));
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = locale.monthName(i + 1, QLocale::ShortFormat);
        fs.LongMonthNames[i] = locale.monthName(i + 1, QLocale::LongFormat);
    }
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i; // Qt: Monday = 1 ... Sunday = 7
        fs.ShortDayNames[i] = locale.dayName(qtDay, QLocale::ShortFormat);
        fs.LongDayNames[i] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    return fs;
}

const FormatSettings& FormatSettings::current()
{
    auto& s = slot();
    if (!s)
        s = std::make_unique<FormatSettings>(fromLocale(QLocale::system()));
    return *s;
}

void FormatSettings::setCurrent(const FormatSettings& fs)
{
    slot() = std::make_unique<FormatSettings>(fs);
}

} // namespace qz
