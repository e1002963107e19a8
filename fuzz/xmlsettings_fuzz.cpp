// Fuzz target of the XML settings file and the object store: any bytes are loaded or refused with
// the reader's error, and a loaded file is read into the global settings as at program start
// (every property kind, sub-objects, collections and protected passwords).

#include "base/qzXMLObjectStore.h"
#include "base/vrkGlobal.h"
#include "fuzz/qzFuzzHome.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_home;

// Reads every attribute and text of the document through the value operations.
void walk(TqzXmlFile& x, pugi::xml_node node, int depth)
{
    if (depth > 64)
        return;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        (void)x.ReadValueXML(node, QString::fromUtf8(a.name()));
    (void)x.ReadTextXML(node);
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            walk(x, c, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = g_home + QStringLiteral("/settings.xml");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    try {
        TqzXmlFile x(QStringLiteral("ObjectStore"), 2);
        x.LoadFromFile(file);
        walk(x, x.XmlDocument().document_element(), 0);
        (void)x.ToXml();
    } catch (const qz::Exception&) {
    }
    try {
        TqzXMLObjectStore store(QStringLiteral("ObjectStore"), 2);
        store.LoadFromFile(file);
        TvrkGlobalSettingCollector settings;
        store.GetObject(QStringLiteral("vrkglobals"), &settings);
    } catch (const qz::Exception&) {
    }
    return 0;
}
