#pragma once

// Resident memory of this benchmark process, for peak-memory ratios beside a reference run.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qzbench {

// A figure of /proc/self/status ("VmRSS", "VmHWM", ...) in bytes (Linux; 0 elsewhere).
inline int64_t statusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(k, 0) == 0)
            return std::atoll(line.c_str() + k.size()) * 1024;
    }
    return 0;
}

// Starts a new peak: VmHWM then tells the highest resident size from here on.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace qzbench
