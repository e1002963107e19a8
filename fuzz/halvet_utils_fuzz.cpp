// Fuzz target of the framework toolbox's readers of device replies and configuration texts: the
// result of a module function call (base64 of JSON) and the CAN databases of a configuration. Any
// input gives a result or one of our errors (a candbc entry without its keys); nothing else.

#include "qz/qzHalvet/app/qzHalvetUtils.h"

#include "base/qzException.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    // As the device sends it (base64 of the reply JSON) and the raw text itself.
    for (const QString& reply : { QString::fromLatin1(bytes.toBase64()), text }) {
        QString error;
        const bool ok = THalvetUtils::CheckScpiFunctionCallResult(reply, error);
        if (ok && !error.isEmpty())
            std::abort();
    }

    std::vector<TDbcConfig> dbcs;
    try {
        const bool any = THalvetUtils::GetAllCANDbcConfigStr(text, dbcs);
        if (any != !dbcs.empty())
            std::abort();
    } catch (const qz::Exception&) {
    }

    QString name;
    if (THalvetUtils::DynamicFilenameOfStaticConfig(text, name)
        && (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..")))
        std::abort();
    return 0;
}
