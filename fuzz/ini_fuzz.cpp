// Fuzz target of the INI import of the XML settings file: any bytes are imported or refused with
// the reader's error (the element keeping what it held), and what was imported exports again.

#include "base/qzXmlFile.h"
#include "fuzz/qzFuzzHome.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QString g_home;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString in = g_home + QStringLiteral("/in.ini");
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
    x.WriteValue(QStringLiteral("ini/Section"), QStringLiteral("Section"), QStringLiteral("vorher"));
    try {
        x.ImportIniFile(in, QStringLiteral("ini"));
    } catch (const qz::Exception&) {
        // Refused: the element still holds its old section.
        if (x.ReadValue(QStringLiteral("ini/Section"), QStringLiteral("Section")).toString()
            != QStringLiteral("vorher"))
            std::abort();
        return 0;
    }
    const QString out = g_home + QStringLiteral("/out.ini");
    QFile::remove(out);
    x.ExportToIniFile(QStringLiteral("ini"), out);
    return 0;
}
