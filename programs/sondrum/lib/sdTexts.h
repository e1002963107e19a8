#pragma once

// Texts of the file utility's windows are German in the source, marked with qz::N_ and translated
// by the forms; de() turns such a marked text into the QString the widgets take.

#include <QString>

namespace sondrum {
inline QString de(const char* germanText)
{
    return QString::fromUtf8(germanText);
}
} // namespace sondrum
