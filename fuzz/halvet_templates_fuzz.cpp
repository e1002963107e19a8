// Fuzz target of the module templates: the input is split at its first NUL byte into the two files
// of one template folder ("MetaInfos.json" before, "Template.json" after). The folder is listed or
// skipped, or the listing ends with the reader's error; a listed template saves and lists again
// under the same name.

#include "fuzz/qzFuzzHome.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"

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
    const QString base = g_home + QStringLiteral("/templates");
    qzfuzz::writeTemplateFolder(base, data, size, QStringLiteral("Template.json"));

    THalvetTemplateManager mgr(base);
    try {
        if (mgr.LoadTemplateList() != 1)
            return 0;
    } catch (const qz::Exception&) {
        return 0;
    }
    const QString name = mgr.TemplateList.front()->Name;
    const bool saved = mgr.SaveTemplate(mgr.TemplateList.front().get());
    try {
        if (mgr.LoadTemplateList() != 1 || (saved && mgr.TemplateList.front()->Name != name))
            std::abort();
    } catch (const qz::Exception&) {
        std::abort();
    }
    return 0;
}
