// Fuzz target of the DBC template store: the input is split at its first NUL byte into the two files
// of one template folder ("MetaInfos.json" before, "x.dbc" after). The folder is listed or passed
// over, or the listing ends with the reader's error; a listed template saves and lists again under
// the same name with the same text.

#include "fuzz/qzFuzzHome.h"
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"

#include "base/qzException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QString g_home;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString base = g_home + QStringLiteral("/dbc_templates");
    qzfuzz::writeTemplateFolder(base, data, size, QStringLiteral("x.dbc"));

    THalvetCanDBCTemplateManager store(base);
    try {
        store.Load();
    } catch (const qz::Exception&) {
        return 0;
    }
    if (store.Count() != 1)
        return 0;
    THalvetDBCConfigTempalteItem* item = store.DBCTemplateList.front().get();
    const QString name = item->Name;
    const QString text = item->DbcContent;
    try {
        if (!store.Save(item))
            return 0;
        // Two DBC files now: "dbc_template.dbc" is listed first and holds the saved text.
        if (store.Load() != 1 || store.DBCTemplateList.front()->Name != name)
            std::abort();
        THalvetDBCConfigTempalteItem* again = store.DBCTemplateList.front().get();
        if (again->DbcContent.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))
            != QString(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')))
            std::abort();
    } catch (const qz::Exception&) {
        std::abort();
    }
    return 0;
}
