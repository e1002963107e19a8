// Fuzz target of dropped drag payloads: any bytes as the JSON of one of our drag types (another
// program, or another instance of ours, can put anything under them).
//
// Input: one byte that picks the type (even: a dragged element, odd: recorded files), then the
// payload.
//
// Oracles: a payload of our type always gives an element; what was read, dragged again, reads
// back the same.

#include "base/gui/qzDragElements.h"
#include "base/gui/qzGuiConsts.h"

#include <QMimeData>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList filesOf(const TqzDragElement& e)
{
    const auto* files = dynamic_cast<const TqzDragYlfFileElement*>(&e);
    return files ? files->Filenames() : QStringList();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* type = data[0] % 2 ? qz::gui::kMimeYlfFiles : qz::gui::kMimeDragElement;
    QMimeData dropped;
    dropped.setData(
        QString::fromLatin1(type), QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const std::unique_ptr<TqzDragElement> e = TqzDragElement::FromMimeData(&dropped);
    if (!e)
        std::abort();
    if ((data[0] % 2 == 1) != (dynamic_cast<TqzDragYlfFileElement*>(e.get()) != nullptr))
        std::abort();
    const std::unique_ptr<QMimeData> again = e->CreateMimeData();
    const std::unique_ptr<TqzDragElement> back = TqzDragElement::FromMimeData(again.get());
    if (!back || back->Info() != e->Info() || back->Name() != e->Name() || filesOf(*back) != filesOf(*e))
        std::abort();
    (void)again->urls();
    return 0;
}
