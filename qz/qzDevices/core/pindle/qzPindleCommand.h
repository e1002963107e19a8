#pragma once

// Builds a module command from its pattern: numbers always with "." and never grouped, whatever
// the user's locale.

#include "base/qzFormat.h"

namespace qz::pindle {

inline const qz::FormatSettings& wireNumbers()
{
    static const qz::FormatSettings fs = qz::FormatSettings::invariant();
    return fs;
}

template <typename... A> QString Command(const char* pattern, const A&... args)
{
    return qz::Format(wireNumbers(), QString::fromLatin1(pattern), args...);
}

} // namespace qz::pindle
