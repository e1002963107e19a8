#include "leakyCore.h"

namespace leakprobe {

void leakWithPlainNew(const QString& text)
{
    auto* lost = new QString(text); // never deleted: the leak this library exists for
    lost->append(QLatin1Char('!'));
}

} // namespace leakprobe
