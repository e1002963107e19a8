// Fuzz target of the player's CSV readers: any bytes as a simple CSV and as a Grafana export. A
// reader either loads, refuses the file or raises qz::Exception naming the line; every channel it
// made holds as many x as y values.

#include "programs/pellquin/core/qzDataFilerSimpleCSV.h"

#include "qz/qzData/qzChannels.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(TqzDataFiler& reader)
{
    try {
        reader.Load();
    } catch (const qz::Exception& e) {
        if (e.message().isEmpty())
            std::abort();
    }
    for (int i = 0; i < reader.Count(); ++i) {
        const auto* ch = qobject_cast<const TqzChannelXY*>(reader.Channels(i));
        if (!ch || ch->DataX().Count() != ch->DataY().Count())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_pellquin_csv";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.csv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TqzDataFilerSimpleCSV simple(path);
    check(simple);
    TqzDataFilerMixedCSVGrafana grafana(path);
    check(grafana);
    return 0;
}
