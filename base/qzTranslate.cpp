/*
 * Sends message ids through one process-wide lookup function, with the German text as fallback.
 */
#include "base/qzTranslate.h"

namespace qz {

namespace {

Translator& translator()
{
    // Function-local, so it exists even for calls during static initialisation.
    static Translator t;
    return t;
}

} // namespace

QString _(const char* germanText)
{
    if (!germanText)
        return {};
    if (const Translator& t = translator()) {
        QString s = t(germanText);
        if (!s.isNull())
            return s;
    }
    return QString::fromUtf8(germanText);
}

void setTranslator(Translator t)
{
    translator() = std::move(t);
}

} // namespace qz
