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

// The length of a recording follows from its size. The shapes "single" and "all" grow every channel
// at once, so their bytes a second give the size of a recording of a given length; "equidistant"
// and "xy" fill their channels one after the other in large blocks (reading speed, not length).
const char* const kUsage
    = "Aufruf: ylfgen DATEI [FORM] [BYTES]\n"
      "        ylfgen --fuzz-seeds ORDNER\n"
      "        ylfgen --help\n"
      "\n"
      "Schreibt eine erzeugte Aufnahme (Stream-Datei, Version 4) von etwa BYTES Bytes in DATEI.\n"
      "Vorgabe: FORM all, BYTES 65536 (etwa eine Sekunde Daten).\n"
      "\n"
      "FORM\n"
      "  single       4 Kanäle, ein Wert je ms und Kanal, jeder in einem Block: 92000 Bytes je Sekunde\n"
      "  all          jeder Datentyp und Blocktyp, Werte alle 10 ms: etwa 64000 Bytes je Sekunde\n"
      "  equidistant  4 Kanäle, äquidistant (1 ms), nacheinander in Blöcken von 1 Mi Werten\n"
      "  xy           4 Kanäle mit Zeitstempel (1 ms), nacheinander in Blöcken von 256 Ki Werten\n"
      "\n"
      "Eine Aufnahme bestimmter Länge, in der jeder Kanal die ganze Zeit Werte hat: FORM single\n"
      "oder all mit BYTES = Sekunden x Bytes je Sekunde. Eine Minute zum Beispiel:\n"
      "    ylfgen fahrt.ylf single 5520000\n"
      "    ylfgen fahrt.ylf all 3840000\n"
      "equidistant und xy füllen ihre Kanäle nacheinander (Messungen der Lesegeschwindigkeit):\n"
      "bis 8 MB bzw. 4 MB hat nur der erste Kanal Werte, 8000 bzw. 16000 Bytes je Sekunde.\n"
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
