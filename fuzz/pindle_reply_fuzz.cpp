// Fuzz target of the serial I/O module replies: one reply line as it arrives on the serial port
// (8-bit characters), taken as an identification reply by the factory and read as each kind of
// setting the models read.

#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/pindle/qzPindleReplies.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qz::pindle;
    const QString text = qz::fromWindows1252(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));

    if (const std::unique_ptr<TPindleDevice> device = TPindleUtils::CreateIODevice(text)) {
        if (device->DeviceName() != device->DeviceType() + device->Model() + QLatin1Char('-') + device->Serialnumber())
            std::abort();
        const double date = device->ProductionDate();
        if (date != 0 && (date < 36526 || date >= 73051)) // 2000-01-01 .. 2099-12-31
            std::abort();
    }
    (void)SplitIdentification(text);
    (void)StrToUInt32Def(text, 0);
    (void)PicVersionText(TqzSCPI::StrToIntDef(text, 0));
    (void)StrToUInt32Def(DecimationFromReply(text), 0);
    (void)RtdTypeFromReply(text);
    // What we write as a comment reads back unchanged.
    if (CommentFromReply(TqzSCPI::Quoted(text)) != text)
        std::abort();
    (void)CommentFromReply(text);
    return 0;
}
