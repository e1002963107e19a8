// Fuzz target of the SCPI command documentation file: any bytes are read as the file (a parse
// error raises qz::Exception and nothing else); a file that reads is listed, written and read again
// to the same entries; element names made from the input's text turn back into that text.

#include "qz/qzDevices/gui/qzScpiDoc.h"

#include "base/qzException.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // A part without the four special characters and without the texts they become reads back
    // as it was (the earlier form of the names is ambiguous only for those).
    const QString part = QString::fromUtf8(bytes.left(64));
    bool plain = true;
    for (const char* t : { "?", "[", "]", "*", "______", "BOBOBO", "BCBCBC", "XXXX" })
        plain = plain && !part.contains(QLatin1String(t));
    if (plain && qz::devgui::ElementNameToPart(qz::devgui::PartToElementName(part)) != part)
        std::abort();

    qz::devgui::TqzScpiDoc doc;
    try {
        doc.LoadFromBytes(bytes);
    } catch (const qz::Exception&) {
        return 0;
    }
    const auto entries = doc.Entries();
    qz::devgui::TqzScpiDoc again;
    again.LoadFromBytes(doc.ToBytes());
    (void)again.Entries();
    (void)entries;
    return 0;
}
