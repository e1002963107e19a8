// Fuzz target of the seismic logger's list replies: the input's lines are the device's replies to
// the math-matrix and file-list queries of main versions 6 and 9, the Seedlink queries and the
// cloud-target queries, each taken into the model by the reader the app uses. A reply may make a
// reader refuse the entry (EDezOdiConfig); nothing else may happen.
//
// Input: replies separated by line feeds; the first byte chooses which reader starts.

#include "qz/qzApps/core/qzNuvoCloudServices.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzApps/core/qzNuvoDezOdiReplies.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QStringList lines
        = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split(QLatin1Char('\n'));
    qsizetype next = data[0] % 4;
    const auto reply = [&]() { return lines.value(next++ % lines.size()); };

    TNuvoDezOdiMathMatrix math6;
    TNuvoDezOdiMathMatrix9 math9;
    TNuvoDezOdiFiles file1;
    TNuvoDezOdiFiles file2;
    try {
        dezodi::ParseMathConfig6(reply(), math6);
    } catch (const EDezOdiConfig&) {
    }
    for (int i = 0; i < math6.Count(); ++i)
        if (math6.Items(i)->Operation() < qzApps::COPY || math6.Items(i)->Operation() > qzApps::DIVCONST)
            std::abort();
    dezodi::ParseMathConfig9(reply(), math9);
    // What was taken travels again (unless a name holds a separator) and reads back the same.
    try {
        const QString text = math9.ConfigText();
        TNuvoDezOdiMathMatrix9 back;
        dezodi::ParseMathConfig9(text, back);
        if (back.ConfigText() != text)
            std::abort();
    } catch (const EDezOdiConfig&) {
    }
    for (int first : { 0, 1 }) {
        try {
            dezodi::ParseFileConfig(reply(), first, file1, file2);
        } catch (const EDezOdiConfig&) {
        }
    }
    TNuvoDezOdiSeedlinkSettings seedlink;
    dezodi::ApplySeedlinkReplies(seedlink, reply(), reply(), reply(), reply());
    TNuvoCloudServices cloud;
    try {
        cloud.ReadFrom([&](const QString&) { return reply(); });
    } catch (const EDezOdiConfig&) {
    }
    if (cloud.Count() != TNuvoCloudServices::kCount)
        std::abort();
    (void)TNuvoDezOdiApp9::DecodeScriptText(reply());
    return 0;
}
