// ylfinfo FILE [--header]: prints a recorded stream file's header facts, its channels and their
// sample counts (with --header only what the header says, without reading the data).

#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// The UTF-8 byte array is a temporary that lives until the end of the full expression, so its
// pointer stays valid throughout the fputs call.
void print(const QString& s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Goes through Unix milliseconds, so the text does not depend on the machine's time zone: 0 ms
// gives 1970-01-01T00:00:00.000Z.
QString utcText(TDateTime dt)
{
    return QDateTime::fromMSecsSinceEpoch(qz::DateTimeToUnixMs(dt), QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

} // namespace

// Exit codes: 0 for success, 1 for a missing file, a failed read or an exception, 2 for wrong
// usage.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The file must come first: "--header FILE" ends here with the usage text.
    if (args.isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "Aufruf: ylfinfo DATEI [--header]\n");
        return 2;
    }
    const QString path = args.first();
    const bool headerOnly = args.contains(QStringLiteral("--header"));
    try {
        auto filer = TqzDataFilerZerinFactory::CreateFiler(path);
        if (!filer) {
            std::fprintf(stderr, "Die Datei gibt es nicht: %s\n", path.toUtf8().constData());
            return 1;
        }
        // Set before LoadInfo so that messages from the header read can be shown too; they share
        // stdout with the results.
        filer->SetOnLogOutput([](const QString& text) { print(QStringLiteral("log: ") + text); });
        if (!filer->LoadInfo(true))
            return 1;
        const TqzZerinFileInfo& info = filer->Info();
        print(QStringLiteral("format: %1").arg(filer->FileID()));
        print(QStringLiteral("creator: %1").arg(info.Creator));
        print(QStringLiteral("start (UTC): %1").arg(utcText(info.StartTimeUTC())));
        print(QStringLiteral("file size: %1").arg(info.FileSize));
        print(QStringLiteral("header channels: %1 (%2)")
                  .arg(info.ChannelCount)
                  .arg(info.ChannelNames.join(QStringLiteral(", "))));
        for (const auto& [name, value] : info.InfoBlock)
            print(QStringLiteral("info %1 = %2").arg(name, value.toString()));
        if (headerOnly)
            return 0;
        QElapsedTimer clock;
        clock.start();
        // A false result does not stop the run: the channels present are still listed, and only
        // the exit code becomes 1.
        const bool ok = filer->Load();
        const double secs = clock.nsecsElapsed() / 1e9;
        print(QStringLiteral("load: %1 in %2 s")
                  .arg(ok ? QStringLiteral("ok") : QStringLiteral("mit Fehlern"))
                  .arg(secs));
        int64_t total = 0;
        // The printed number is the position in the filer, so a skipped channel leaves a gap: if 1
        // is no tuple, the list goes 0, 2.
        for (int i = 0; i < filer->Count(); ++i) {
            auto* c = qobject_cast<TqzChannelTuple*>(filer->Channels(i));
            if (!c)
                continue;
            total += c->Count();
            QString range;
            // The count check keeps an empty channel from asking for index -1. String channels
            // show no x range, but their samples still count towards the total.
            if (c->Count() > 0 && !qobject_cast<TqzChannelStrings*>(c))
                range = QStringLiteral(" x %1 .. %2 s").arg(c->ValueX(0)).arg(c->ValueX(c->Count() - 1));
            // Each arg call fills the lowest place markers left, so the calls must keep this
            // order; an empty range simply adds nothing at %7.
            print(QStringLiteral("channel %1: %2 [%3] %4 samples, %5, trigger %6%7")
                      .arg(i)
                      .arg(c->GetFullName(), c->YUnit())
                      .arg(c->Count())
                      .arg(c->ClassName(), utcText(c->TriggerTime()), range));
        }
        print(QStringLiteral("samples: %1").arg(total));
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qz::exceptionMessage(e).toUtf8().constData());
        return 1;
    }
}
