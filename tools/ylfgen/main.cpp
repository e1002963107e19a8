// ylfgen: writes generated version 4 stream files, and the seed corpus of the stream-format fuzz
// targets, from our own writers.
//
//   ylfgen FILE [equidistant|xy|single|all] [BYTES]   one recording of that shape (default: all, 64 KiB)
//   ylfgen --fuzz-seeds DIR                          DIR/ylf4/ and DIR/channelrecord/ (small files)
//   ylfgen --help                                    the usage, with how to size a recording

#include "tools/ylfgen/ylfGen.h"

#include "base/qzException.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// The length of a recording follows from its size: every channel holds one value a millisecond
// (the "all" shape one round of values every 10 ms), so the bytes a second below give the size of
// a recording of a given length.
const char* const kUsage = "Aufruf: ylfgen DATEI [FORM] [BYTES]\n"
                           "        ylfgen --fuzz-seeds ORDNER\n"
                           "        ylfgen --help\n"
                           "\n"
                           "Schreibt eine erzeugte Aufnahme (Stream-Datei, Version 4) von etwa BYTES Bytes in DATEI.\n"
                           "Vorgabe: FORM all, BYTES 65536 (etwa eine Sekunde Daten).\n"
                           "\n"
                           "FORM         Kanäle                                       Bytes je Sekunde\n"
                           "equidistant  4 Kanäle, äquidistant, ein Wert je ms                 32000\n"
                           "xy           4 Kanäle mit Zeitstempel, ein Wert je ms              64000\n"
                           "single       4 Kanäle, ein Wert je Block, ein Wert je ms           92000\n"
                           "all          jeder Datentyp und Blocktyp, Werte alle 10 ms    etwa 59000\n"
                           "\n"
                           "Die Länge der Aufnahme folgt aus ihrer Größe: BYTES = Sekunden x Bytes je Sekunde.\n"
                           "Eine Minute äquidistanter Daten zum Beispiel:\n"
                           "    ylfgen fahrt.ylf equidistant 1920000\n"
                           "\n"
                           "--fuzz-seeds ORDNER  schreibt die Startdateien der Fuzz-Ziele nach ORDNER/ylf4/ und\n"
                           "                     ORDNER/channelrecord/.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 1 && (args[0] == QStringLiteral("--help") || args[0] == QStringLiteral("-h"))) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args.size() == 2 && args[0] == QStringLiteral("--fuzz-seeds")) {
            const int n = qz::ylfgen::writeFuzzSeeds(QDir(args[1]));
            std::printf("%d Dateien in %s\n", n, qPrintable(args[1]));
            return 0;
        }
        if (args.isEmpty() || args.size() > 3 || args[0].startsWith(QLatin1Char('-'))) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        qz::ylfgen::Options o;
        o.shape = qz::ylfgen::Shape::AllTypes;
        o.targetBytes = 64 * 1024;
        if (args.size() > 1) {
            const QString s = args[1];
            if (s == QStringLiteral("equidistant"))
                o.shape = qz::ylfgen::Shape::EquidistantBulk;
            else if (s == QStringLiteral("xy"))
                o.shape = qz::ylfgen::Shape::XYBulk;
            else if (s == QStringLiteral("single"))
                o.shape = qz::ylfgen::Shape::XYSinglePerBlock;
            else if (s != QStringLiteral("all")) {
                std::fprintf(stderr, "Unbekannte Form: %s\n", qPrintable(s));
                return 2;
            }
        }
        if (args.size() > 2) {
            bool ok = false;
            o.targetBytes = args[2].toLongLong(&ok);
            if (!ok || o.targetBytes <= 0) {
                std::fprintf(stderr, "Keine Größe in Bytes: %s\n", qPrintable(args[2]));
                return 2;
            }
        }
        const qz::ylfgen::Result r = qz::ylfgen::generateFile(args[0], o);
        std::printf("%lld Bytes, %lld Werte, %lld Blöcke\n", static_cast<long long>(r.bytes),
            static_cast<long long>(r.samples), static_cast<long long>(r.blocks));
        return 0;
    } catch (const qz::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
