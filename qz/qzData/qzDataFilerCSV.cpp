/*
 * Writes the filer's channels as a table of semicolon-separated cells, two per channel. Save sorts
 * the channels, picks the character code from their texts, gathers a Column for each in one
 * RowWriter and builds the header in memory. It then formats blocks of rows in tasks that share
 * the RowWriter read-only, while the calling thread alone writes the blocks in order. The target
 * is replaced only at the final commit, and an exception on the way ends as a log message and
 * false.
 */
#include "qz/qzData/qzDataFilerCSV.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzData/qzExportCommon.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

namespace {

using qz::exporttext::appendFloat;

constexpr char kSep = ';';
constexpr const char* kEol = "\r\n";
// Rows formatted per task, and the tasks that run at once.
constexpr int64_t kRowsPerBlock = 8192;

enum class Kind { XY, Equidistant, Text, Other };

// A borrowed view of one channel: the pointers stay valid only while the channel lives and its
// data is not changed, which must hold until Save has written the last block.
struct Column {
    Kind kind = Kind::Other;
    const TqzChannelBase* channel = nullptr;
    const double* x = nullptr; // XY and Text: stored x
    const double* y = nullptr;
    const QStringList* texts = nullptr; // Text
    int64_t count = 0;
    double xOffset = 0;
    double xDelta = 1;
    TDateTime trigger = 0;
};

// Save casts by this result without a further test, XY and Equidistant to TqzChannelTuple and Text
// to TqzChannelStrings, so a new kind needs its own branch there and in rows.
Kind kindOf(const TqzChannelBase* c)
{
    if (qobject_cast<const TqzChannelXY*>(c))
        return Kind::XY;
    if (qobject_cast<const TqzChannelSimple*>(c))
        return Kind::Equidistant;
    if (qobject_cast<const TqzChannelStrings*>(c))
        return Kind::Text;
    return Kind::Other;
}

// Everything the row formatting needs, copied so that worker threads read only.
struct RowWriter {
    std::vector<Column> columns;
    qz::FormatSettings fs;
    std::string decimal; // the locale's decimal separator in the file's code
    bool utf8 = false; // the file's code: UTF-8 (with a byte order mark) or Windows-1252
    bool absolute = false;
    TqzDataFilerCSV::TqzDataFilerCSVAbsTimeFormatType absType = TqzDataFilerCSV::tftDateTime;
    QString userFormat;

    void appendText(std::string& out, const QString& text) const
    {
        // Quoting works on the characters and so comes before the encoding. The separator after
        // the cell is left to the caller.
        const QString cell = qz::exporttext::quoteCell(text, QLatin1Char(kSep));
        out += (utf8 ? cell.toUtf8() : qz::toWindows1252(cell)).toStdString();
    }

    void appendAbsolute(std::string& out, TDateTime dt) const
    {
        switch (absType) {
        case TqzDataFilerCSV::tftDateTime:
            appendFloat(out, dt, decimal);
            break;
        case TqzDataFilerCSV::tftSystem:
            appendText(out, qz::DateTimeToStr(dt, fs));
            break;
        case TqzDataFilerCSV::tftUser:
            appendText(out, qz::FormatDateTime(userFormat, dt, fs));
            break;
        }
    }

    void rows(int64_t first, int64_t last, std::string& out) const
    {
        for (int64_t i = first; i < last; ++i) {
            // The empty first cell stands under the header labels such as "Name:", so the values
            // line up with their channel's header cells.
            out += kSep;
            for (const Column& c : columns) {
                // Past a channel's end its cells stay empty, as a channel of another kind leaves its
                // two header columns empty: a repeated last value would be a sample it does not hold.
                if (c.kind == Kind::Other || i >= c.count) {
                    out += ";;";
                    continue;
                }
                if (c.kind == Kind::Equidistant) {
                    // Computed from the index and not summed up, so rounding errors do not pile up
                    // and a block can start at any row. Offset 1 and delta 0.5 give 3 at index 4.
                    appendFloat(out, c.xOffset + static_cast<double>(i) * c.xDelta, decimal);
                } else if (absolute) {
                    // The trigger counts days and x counts seconds, hence the division: trigger
                    // 45000 with x 43200 and offset 0 gives 45000.5, noon of that day.
                    appendAbsolute(out, c.trigger + (c.x[i] + c.xOffset) / 86400.0);
                } else {
                    appendFloat(out, c.x[i], decimal);
                }
                out += kSep;
                if (c.kind == Kind::Text)
                    appendText(out, (*c.texts)[static_cast<qsizetype>(i)]);
                else
                    appendFloat(out, c.y[i], decimal);
                out += kSep;
            }
            out += kEol;
        }
    }
};

class Output {
public:
    explicit Output(QIODevice& dev)
        : m_dev(dev)
    {
    }
    void write(const std::string& bytes)
    {
        if (bytes.empty())
            return;
        // A short write counts as a failure too. The exception leaves Save's writing loop before
        // the commit.
        if (m_dev.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            throw qz::EWriteError(qz::_("Die Datei kann nicht geschrieben werden: %1").arg(m_dev.errorString()));
    }

private:
    QIODevice& m_dev;
};

QString typeText(Kind k)
{
    switch (k) {
    case Kind::XY:
        return QStringLiteral("XY");
    case Kind::Equidistant:
        return QStringLiteral("Equidistant");
    case Kind::Text:
        return QStringLiteral("Text");
    case Kind::Other:
        break;
    }
    return QStringLiteral("Unknown type");
}

} // namespace

TqzDataFilerCSV::TqzDataFilerCSV() = default;

TqzDataFilerCSV::TqzDataFilerCSV(const QString& aFilename)
    : TqzDataFiler(aFilename)
    , FUserTimeFormat(QStringLiteral("dd.mm.yyyy hh:nn:ss,zzz"))
    , FAbsTimeFormatType(tftSystem)
{
}

TqzDataFilerCSV::~TqzDataFilerCSV() = default;

bool TqzDataFilerCSV::Load()
{
    QFile f(Filename());
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 kann nicht geöffnet werden: %2").arg(Filename(), f.errorString()));
    DoLogOutput(qz::_("Die Datei %1 kann nicht gelesen werden: CSV-Dateien werden nur geschrieben.").arg(Filename()));
    return false;
}

bool TqzDataFilerCSV::Save()
{
    try {
        // The channels sorted by name, ignoring case, in the user's collation (stable, so equal
        // names keep the filer's order).
        FChnList.clear();
        // The list is rebuilt on each Save and keeps plain pointers afterwards, so it must not be
        // followed once the channels are freed.
        for (int i = 0; i < Count(); ++i)
            FChnList.push_back(Channels(i));
        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(FChnList.begin(), FChnList.end(), [&](const TqzChannelBase* a, const TqzChannelBase* b) {
            return collator.compare(a->Name(), b->Name()) < 0;
        });

        RowWriter w;
        w.fs = qz::FormatSettings::current();
        // Windows-1252 as spreadsheet programs expect, unless a text needs more ("Ω"): then UTF-8
        // with a byte order mark, so that they still read it as UTF-8.
        const auto fits1252 = [](const QString& t) { return qz::fromWindows1252(qz::toWindows1252(t)) == t; };
        // The code is settled before the first cell is encoded, because header and rows must share
        // it. A text fits when it survives the round trip through Windows-1252 unchanged.
        w.utf8 = !fits1252(QString(w.fs.DecimalSeparator)) || !fits1252(FUserTimeFormat);
        for (const TqzChannelBase* ch : FChnList)
            if (!w.utf8
                && !(fits1252(ch->Name()) && fits1252(ch->Comment()) && fits1252(ch->xUnit()) && fits1252(ch->YUnit())))
                w.utf8 = true;
        // The text channels hold one string per sample, so they are scanned last and only while
        // Windows-1252 is still possible.
        for (const TqzChannelBase* ch : FChnList)
            if (const auto* s = qobject_cast<const TqzChannelStrings*>(ch); s && !w.utf8)
                w.utf8 = !std::all_of(s->DataStrings().begin(), s->DataStrings().end(), fits1252);
        w.decimal = w.utf8 ? QString(w.fs.DecimalSeparator).toUtf8().toStdString()
                           : qz::toWindows1252(QString(w.fs.DecimalSeparator)).toStdString();
        w.absolute = FTimestampAsAbsolutTime;
        w.absType = FAbsTimeFormatType;
        w.userFormat = FUserTimeFormat;
        int64_t rowCount = 0;
        // The columns take their x and y pointers from these views, so the views have to outlive
        // the formatting tasks.
        std::vector<qz::exporttext::SampleView> views(FChnList.size()); // not resized below
        size_t viewIndex = 0;
        for (const TqzChannelBase* ch : FChnList) {
            qz::exporttext::SampleView& view = views[viewIndex++];
            Column c;
            c.kind = kindOf(ch);
            c.channel = ch;
            c.xOffset = ch->xOffset();
            c.xDelta = ch->xDelta();
            c.trigger = ch->TriggerTime();
            if (c.kind == Kind::Text) {
                const auto* s = static_cast<const TqzChannelStrings*>(ch);
                c.texts = &s->DataStrings();
                c.x = s->DataX().pData();
                // A row needs both a text and a time, so the shorter list sets the count: 10 texts
                // with 8 times give 8 rows.
                c.count = std::min<int64_t>(s->DataStrings().size(), s->DataX().Count());
            } else if (c.kind != Kind::Other) {
                qz::exporttext::samplesOf(*static_cast<const TqzChannelTuple*>(ch), view);
                c.x = view.x;
                c.y = view.y;
                c.count = view.count;
            }
            if (c.kind != Kind::Other)
                rowCount = std::max(rowCount, c.count);
            w.columns.push_back(c);
        }

        std::string head = w.utf8 ? std::string("\xEF\xBB\xBF") : std::string();
        // Builds one header line from a label and the cells of each column. Every cells function
        // must add exactly two separators, as rows does per column, or the channels to its right
        // shift.
        auto row = [&](const char* label, const auto& cells) {
            head += label;
            for (const Column& c : w.columns)
                cells(c);
            head += kEol;
        };
        auto text = [&](const QString& t) { w.appendText(head, t); };
        row("Name:;", [&](const Column& c) {
            head += "time;";
            text(c.channel->Name());
            head += kSep;
        });
        row("Channel-Typ:;", [&](const Column& c) {
            text(typeText(c.kind));
            head += ";;";
        });
        row("Comment:;", [&](const Column& c) {
            text(c.channel->Comment());
            head += ";;";
        });
        row("Unit:;", [&](const Column& c) {
            text(c.channel->xUnit());
            head += kSep;
            text(c.channel->YUnit());
            head += kSep;
        });
        row("Start-Timestamp:;", [&](const Column& c) {
            text(qz::DateTimeToStr(c.trigger, w.fs));
            head += ";;";
        });
        row("Last-Timestamp:;", [&](const Column& c) {
            text(qz::DateTimeToStr(c.channel->LatestTime(), w.fs));
            head += ";;";
        });
        head += kEol;
        row(";", [&](const Column&) { head += "X-Values;Y-Values;"; });

        qz::SaveFile file(Filename());
        Output out(file.device());
        out.write(head);

        // Blocks of rows are formatted by several threads and written in order: a window of
        // blocks is in work, and the oldest is written as soon as it is done.
        const int64_t blocks = (rowCount + kRowsPerBlock - 1) / kRowsPerBlock;
        // hardware_concurrency may return 0, which the clamp turns into 1. The upper bound limits
        // memory as well: at most 8 blocks of 8192 rows, 65536 rows, are held at once.
        const int64_t window = std::clamp<int64_t>(static_cast<int64_t>(std::thread::hardware_concurrency()), 1, 8);
        // The member order matters: done is destroyed before text, and a future from an async
        // launch waits for its task, so no task writes into a freed string. As inWork is also
        // declared after w and views, a failed write cannot leave tasks reading them.
        struct Slot {
            std::string text;
            std::future<void> done;
        };
        std::deque<Slot> inWork;
        int64_t next = 0;
        auto start = [&] {
            // With 20000 rows there are 3 blocks, starting at 0, 8192 and 16384, and the last one
            // ends at 20000. With no rows there is no block and the file holds the header only.
            const int64_t first = next * kRowsPerBlock;
            const int64_t last = std::min(rowCount, first + kRowsPerBlock);
            ++next;
            Slot& slot = inWork.emplace_back();
            std::string* text = &slot.text; // deque elements stay where they are
            // A single block is deferred, so it runs on the calling thread inside get() and no
            // thread is started for it.
            slot.done = std::async(blocks > 1 ? std::launch::async : std::launch::deferred,
                [&w, text, first, last] { w.rows(first, last, *text); });
        };
        while (next < blocks && static_cast<int64_t>(inWork.size()) < window)
            start();
        while (!inWork.empty()) {
            // Waits for the oldest block and rethrows what its task threw, so a block that failed
            // is never written.
            inWork.front().done.get();
            out.write(inWork.front().text);
            inWork.pop_front();
            if (next < blocks)
                start();
        }
        file.commit();
        return true;
    } catch (const std::exception& e) {
        DoLogOutput(qz::exceptionMessage(e));
        return false;
    }
}
