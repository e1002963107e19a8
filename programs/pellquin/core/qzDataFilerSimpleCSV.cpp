#include "programs/pellquin/core/qzDataFilerSimpleCSV.h"

#include "base/ISO8601.h"
#include "base/qzDateTime.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <charconv>
#include <deque>
#include <utility>
#include <vector>

namespace pellquin {

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmed(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// The fields of one line, as views into the line or into `storage` (quoted fields with a doubled
// quote inside). Reused from line to line.
struct Fields {
    std::vector<QStringView> views;
    std::deque<QString> storage;

    void split(QStringView line, QChar sep)
    {
        views.clear();
        storage.clear();
        const qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n && isBlank(line[i]))
            ++i;
        if (i == n)
            return; // a blank line has no fields
        while (true) {
            while (i < n && line[i] != sep && isBlank(line[i]))
                ++i;
            if (i < n && line[i] == QLatin1Char('"')) {
                // Quoted: up to the closing quote; a doubled quote stands for one.
                const qsizetype start = ++i;
                bool doubled = false;
                while (i < n) {
                    if (line[i] == QLatin1Char('"')) {
                        if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                            doubled = true;
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    ++i;
                }
                QStringView inner = line.mid(start, i - start);
                if (i < n)
                    ++i; // the closing quote
                if (doubled) {
                    storage.push_back(inner.toString().replace(QStringLiteral("\"\""), QStringLiteral("\"")));
                    inner = storage.back();
                }
                // Text after the closing quote up to the separator belongs to no field.
                while (i < n && line[i] != sep)
                    ++i;
                views.push_back(inner);
            } else {
                const qsizetype start = i;
                while (i < n && line[i] != sep)
                    ++i;
                views.push_back(trimmed(line.mid(start, i - start)));
            }
            if (i >= n)
                break;
            ++i; // the separator: another field follows, empty at the end of the line
        }
    }
};

} // namespace

QStringList SplitCsvLine(QStringView line, QChar separator)
{
    Fields f;
    f.split(line, separator);
    QStringList out;
    out.reserve(qsizetype(f.views.size()));
    for (QStringView v : f.views)
        out << v.toString();
    return out;
}

bool ParseCsvNumber(QStringView text, double& value)
{
    text = trimmed(text);
    if (text.isEmpty() || text.size() > 64)
        return false;
    char buf[65] = {};
    qsizetype n = 0;
    for (const QChar c : text) {
        char ch = c == QLatin1Char(',') ? '.' : char(c.unicode() < 0x80 ? c.unicode() : '?');
        buf[n++] = ch;
    }
    const char* first = buf;
    const char* last = buf + n;
    if (*first == '+')
        ++first;
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.' || *first == '-'))
        return false;
    if (*first == '-'
        && (first + 1 == last || !(std::isdigit(static_cast<unsigned char>(first[1])) || first[1] == '.')))
        return false;
    const auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

} // namespace pellquin

namespace {

// The lines of a decoded file with 1-based numbers.
class LineReader {
public:
    explicit LineReader(const QString& text)
        : m_lines(qz::textLines(text))
    {
    }
    bool next(QStringView& line)
    {
        if (m_lineNo >= m_lines.size())
            return false;
        line = m_lines[m_lineNo++];
        return true;
    }
    int lineNo() const { return int(m_lineNo); }

private:
    const QStringList m_lines;
    qsizetype m_lineNo = 0;
};

std::unique_ptr<TqzChannelXY> newChannel(const QString& name, TDateTime trigger)
{
    auto ch = qz::createVariable<TqzChannelXY>();
    ch->SetName(name);
    ch->SetxUnit(QStringLiteral("s"));
    ch->SetComment(QString());
    ch->SetYUnit(QString());
    ch->SetTriggerTime(trigger);
    return ch;
}

[[noreturn]] void numberError(int line, int column, QStringView text)
{
    throw qz::EConvertError(
        qz::_("Zeile %1, Spalte %2: '%3' ist kein gültiger Gleitkommawert").arg(line).arg(column).arg(text.toString()));
}

// A file's text, decoded by its byte-order mark or else by the given encoding; false when the file
// cannot be opened.
bool readText(const QString& path, qz::TextEncoding encoding, QString& text)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    text = qz::decodeTextWithBom(f.readAll(), encoding);
    return true;
}

// Logs how a load ended once it was read: success when marked done, failure otherwise (also when
// it ends by an exception).
class LoadOutcomeLog {
public:
    LoadOutcomeLog(QString success, QString failure)
        : m_success(std::move(success))
        , m_failure(std::move(failure))
    {
    }
    ~LoadOutcomeLog()
    {
        if (m_done)
            GlobalLogger()->Write(m_success, lml_info);
        else
            GlobalLogger()->Error(m_failure);
    }
    LoadOutcomeLog(const LoadOutcomeLog&) = delete;
    LoadOutcomeLog& operator=(const LoadOutcomeLog&) = delete;
    void done() { m_done = true; }

private:
    QString m_success;
    QString m_failure;
    bool m_done = false;
};

} // namespace

bool TqzDataFilerSimpleCSV::Load()
{
    QString text;
    if (!readText(Filename(), qz::TextEncoding::Windows1252, text))
        return false;
    LoadOutcomeLog outcome(qz::_("CSV-Import: Einlesen der Signaldaten erfolgreich."),
        qz::_("CSV-Import: Einlesen des CSV-Daten fehlgeschlagen."));
    LineReader lines(text);
    pellquin::Fields fields;
    QStringView line;
    const QChar sep(QLatin1Char(';'));

    // Header: the first line that is not blank. Column 1 is the time; every named column after it
    // is a channel, and an unnamed column is no channel.
    struct Column {
        int field; // 0-based field of the data lines
        TqzChannelXY* channel; // owned by the filer
    };
    std::vector<Column> columns;
    bool header = false;
    while (!header && lines.next(line)) {
        fields.split(line, sep);
        if (fields.views.empty())
            continue;
        header = true;
        const TDateTime loadTime = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
        for (size_t i = 1; i < fields.views.size(); ++i) {
            const QString name = pellquin::trimmed(fields.views[i]).toString();
            if (name.isEmpty())
                continue;
            auto ch = newChannel(name, loadTime);
            TqzChannelXY* raw = ch.get();
            Add(std::move(ch));
            columns.push_back({ int(i), raw });
        }
    }
    if (!header)
        return false;
    // A file of another separator reads as one column: it would load as a file without channels.
    if (columns.empty())
        throw qz::EConvertError(qz::_("Die Datei %1 enthält keine Signalspalte: die erste Zeile nennt die Zeit und "
                                      "die Signale, getrennt durch \";\".")
                                    .arg(Filename()));

    while (lines.next(line)) {
        fields.split(line, sep);
        if (fields.views.empty())
            continue; // blank lines carry nothing
        const QStringView timeText = fields.views[0];
        if (timeText.isEmpty())
            continue;
        double t = 0;
        bool timeRead = false;
        for (const Column& c : columns) {
            if (c.field >= int(fields.views.size()) || fields.views[size_t(c.field)].isEmpty())
                continue;
            if (!timeRead) {
                if (!pellquin::ParseCsvNumber(timeText, t))
                    numberError(lines.lineNo(), 1, timeText);
                timeRead = true;
            }
            double y = 0;
            if (!pellquin::ParseCsvNumber(fields.views[size_t(c.field)], y))
                numberError(lines.lineNo(), c.field + 1, fields.views[size_t(c.field)]);
            c.channel->AppendXY(t, y, 4096);
        }
    }
    outcome.done();
    return true;
}

bool TqzDataFilerMixedCSVGrafana::Load()
{
    QString text;
    if (!readText(Filename(), qz::TextEncoding::Utf8, text))
        return false;
    LoadOutcomeLog outcome(qz::_("CSV-Grafana-Import: Einlesen der Signaldaten erfolgreich."),
        qz::_("CSV-Grafana-Import: Einlesen des CSV-Daten fehlgeschlagen."));
    LineReader lines(text);
    QStringView line;

    // Line 1 declares the separator ("sep=," or "sep=;").
    if (!lines.next(line))
        throw qz::EConvertError(qz::_("Kein Grafana-CSV Format"));
    const qsizetype at = line.indexOf(QLatin1String("sep="));
    if (at < 0)
        throw qz::EConvertError(qz::_("Kein Grafana-CSV Format"));
    const QStringView declared = line.mid(at + 4);
    const QChar sep = declared.isEmpty() || declared[0].unicode() <= 0x20 ? QChar(QLatin1Char(';')) : declared[0];
    lines.next(line); // the header

    pellquin::Fields fields;
    QHash<QString, TqzChannelXY*> byName; // lower-case name -> channel (owned by the filer)
    while (lines.next(line)) {
        fields.split(line, sep);
        if (fields.views.size() != 3)
            continue;
        const QStringView name = fields.views[0];
        const QStringView timeText = fields.views[1];
        const QStringView valueText = fields.views[2];
        if (timeText.isEmpty() || valueText.isEmpty())
            continue;
        TDateTime time = 0;
        int bias = 0;
        if (!TryIsoStrToDateTime(timeText.toString(), time, bias))
            throw qz::EConvertError(
                qz::_("Zeile %1: '%2' ist keine gültige Zeit").arg(lines.lineNo()).arg(timeText.toString()));
        double y = 0;
        if (!pellquin::ParseCsvNumber(valueText, y))
            numberError(lines.lineNo(), 3, valueText);
        const QString key = name.toString().toLower();
        TqzChannelXY* ch = byName.value(key);
        if (!ch) {
            auto made = newChannel(name.toString(), time);
            ch = made.get();
            Add(std::move(made));
            byName.insert(key, ch);
        }
        ch->AppendXY((time - ch->TriggerTime()) * 86400.0, y, 4096);
    }
    outcome.done();
    return true;
}
