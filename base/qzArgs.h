#pragma once

// A typed argument list for the formatted writes of the logger and the debug trace. It is always
// built by name (qz::Args(a, b)), never from bare braces: a braced single text would otherwise be
// taken for the Sender argument of the plain overloads.

#include "base/qzFormat.h"

#include <span>
#include <vector>

namespace qz {

class Args {
public:
    Args() = default;
    template <typename... T>
    explicit Args(const T&... values)
        : m_args { FormatArg(values)... }
    {
    }
    explicit Args(std::span<const FormatArg> values)
        : m_args(values.begin(), values.end())
    {
    }

    std::span<const FormatArg> span() const { return m_args; }
    std::size_t size() const { return m_args.size(); }
    bool empty() const { return m_args.empty(); }

private:
    std::vector<FormatArg> m_args;
};

// Expands a format string with the current format settings; raises EConvertError on a mismatch.
inline QString FormatArgs(const QString& fmt, const Args& args)
{
    return FormatV(FormatSettings::current(), fmt, args.span());
}

} // namespace qz
