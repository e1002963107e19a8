// ylfgen: writes generated version 4 stream files, and the seed corpus of the stream-format fuzz
// targets, from our own writers.
//
//   ylfgen FILE [equidistant|xy|single|all] [BYTES]   one recording of that shape (default: all, 64 KiB)
//   ylfgen --fuzz-seeds DIR                          DIR/ylf4/ and DIR/channelrecord/ (small files)

#include "tools/ylfgen/ylfGen.h"

#include "base/qzException.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QStringLiteral("--fuzz-seeds")) {
            const int n = qz::ylfgen::writeFuzzSeeds(QDir(args[1]));
            std::printf("%d Dateien in %s\n", n, qPrintable(args[1]));
            return 0;
        }
        if (args.isEmpty() || args.size() > 3 || args[0].startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr,
                "Aufruf: ylfgen DATEI [equidistant|xy|single|all] [BYTES]\n"
                "        ylfgen --fuzz-seeds ORDNER\n");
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
        if (args.size() > 2)
            o.targetBytes = args[2].toLongLong();
        const qz::ylfgen::Result r = qz::ylfgen::generateFile(args[0], o);
        std::printf("%lld Bytes, %lld Werte, %lld Blöcke\n", static_cast<long long>(r.bytes),
            static_cast<long long>(r.samples), static_cast<long long>(r.blocks));
        return 0;
    } catch (const qz::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
