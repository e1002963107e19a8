#pragma once

// A core library (Qt Core only) that leaks on purpose, for the leak-check tests: what it leaks
// must be found under the tree's suppression file.

#include <QString>

namespace leakprobe {

// Allocates a text with a plain `new` and drops the only pointer to it.
void leakWithPlainNew(const QString& text);

} // namespace leakprobe
