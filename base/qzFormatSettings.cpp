#include "base/qzFormatSettings.h"

#include <QRegularExpression>

#include <memory>
#include <mutex>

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

// The first separator of a Qt date or time pattern: a character outside the quoted texts that is
// no letter, digit or blank ("/" in "M/d/yy", ":" in "HH:mm"); `fallback` when there is none.
QChar patternSeparator(const QString& p, QChar fallback)
{
    bool quoted = false;
    for (QChar c : p) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetterOrNumber() && !c.isSpace())
            return c;
    }
    return fallback;
}

// Turns a Qt date/time pattern into the pattern language of FormatDateTime: "M" month becomes "m",
// "m" minute "n", "H" "h", "AP"/"ap" the locale's am/pm text ("ampm"). The time zone ("t") is left
// out with the blanks and brackets around it, as FormatDateTime has no zone. The date and time
// separators become "/" and ":" (which stand for them); any other text is quoted, so that no
// letter of it is taken for a field.
QString fromQtPattern(const QString& p, QChar dateSeparator, QChar timeSeparator)
{
    QString out;
    QString literal; // text waiting to be quoted
    auto flush = [&] {
        if (literal.isEmpty())
            return;
        out += QLatin1Char('"') + literal + QLatin1Char('"');
        literal.clear();
    };
    auto field = [&](const QString& f) {
        flush();
        out += f;
    };
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = p[i];
        qsizetype run = 1;
        while (i + run < n && p[i + run] == c)
            ++run;
        switch (c.unicode()) {
        case 'd':
            field(QStringLiteral("d").repeated(std::min<qsizetype>(run, 4)));
            break;
        case 'M':
            field(QStringLiteral("m").repeated(std::min<qsizetype>(run, 4)));
            break;
        case 'y':
            field(run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
            break;
        case 'h':
        case 'H':
            field(run >= 2 ? QStringLiteral("hh") : QStringLiteral("h"));
            break;
        case 'm':
            field(run >= 2 ? QStringLiteral("nn") : QStringLiteral("n"));
            break;
        case 's':
            field(run >= 2 ? QStringLiteral("ss") : QStringLiteral("s"));
            break;
        case 'z':
            field(run >= 3 ? QStringLiteral("zzz") : QStringLiteral("z"));
            break;
        case 't':
            flush();
            out += QChar(0); // the zone: removed below with what stands around it
            break;
        case 'A':
        case 'a':
            // "AP", "ap", "A", "a": the am/pm text. A lone "a" that is no marker is not in Qt's
            // patterns.
            field(QStringLiteral("ampm"));
            if (i + run < n && (p[i + run] == QLatin1Char('P') || p[i + run] == QLatin1Char('p')))
                ++run;
            break;
        case '\'': {
            // Quoted text; '' is a quote.
            if (run >= 2 && run % 2 == 0) {
                literal += QString(QLatin1Char('\'')).repeated(run / 2);
                break;
            }
            qsizetype j = i + 1;
            QString text;
            while (j < n) {
                if (p[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && p[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += p[j++];
            }
            literal += text;
            run = j + 1 - i;
            break;
        }
        default:
            for (qsizetype k = 0; k < run; ++k) {
                if (c == dateSeparator)
                    field(QStringLiteral("/"));
                else if (c == timeSeparator)
                    field(QStringLiteral(":"));
                else if (c == QLatin1Char(' '))
                    field(QStringLiteral(" "));
                else
                    literal += c;
            }
            break;
        }
        i += run;
    }
    flush();
    // The zone with the blanks before it, or in brackets with them: "h:mm:ss AP t", "H:mm:ss (t)".
    static const QRegularExpression zone(QStringLiteral("\\s*(\"[(\\[]\"\\x{0000}\"[)\\]]\"|\\x{0000})"));
    out.remove(zone);
    return out.trimmed();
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
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    fs.DateSeparator = patternSeparator(shortDate, fs.DateSeparator);
    fs.TimeSeparator = patternSeparator(longTime, fs.TimeSeparator);
    fs.ShortDateFormat = fromQtPattern(shortDate, fs.DateSeparator, fs.TimeSeparator);
    fs.LongDateFormat = fromQtPattern(locale.dateFormat(QLocale::LongFormat), fs.DateSeparator, fs.TimeSeparator);
    fs.ShortTimeFormat = fromQtPattern(locale.timeFormat(QLocale::ShortFormat), fs.DateSeparator, fs.TimeSeparator);
    fs.LongTimeFormat = fromQtPattern(longTime, fs.DateSeparator, fs.TimeSeparator);
    fs.TimeAMString = locale.amText();
    fs.TimePMString = locale.pmText();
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
    // The first use may come from a worker thread (the archive index): create the default once.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& s = slot();
        if (!s)
            s = std::make_unique<FormatSettings>(fromLocale(QLocale::system()));
    });
    return *slot();
}

void FormatSettings::setCurrent(const FormatSettings& fs)
{
    slot() = std::make_unique<FormatSettings>(fs);
}

} // namespace qz
