#pragma once

// Helpers of the device protocol tests: the logger's lines with their levels, and the loopback
// settings every test of the protocols runs under.

#include "base/qzLog.h"
#include "qz/qzDevices/core/net/qzNetScope.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace devtest {

// Collects every logged line with its level.
class LogLines {
public:
    LogLines()
    {
        qz::resetGlobalLoggerForTests();
        GlobalLogger()->SetLogMessageLevel(lml_debuglowest);
        m_listener = std::make_unique<TqzLoggerListener>();
        m_listener->OnAddLogMessageLevel
            = [this](const QString& s, TqzLogMessageLevel level) { lines.emplace_back(level, s); };
    }
    ~LogLines()
    {
        m_listener.reset();
        qz::resetGlobalLoggerForTests();
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The texts logged at exactly this level, in order.
    QStringList at(TqzLogMessageLevel level) const
    {
        QStringList out;
        for (const auto& [l, s] : lines)
            if (l == level)
                out << s;
        return out;
    }
    // Every text, whatever its level.
    QStringList all() const
    {
        QStringList out;
        for (const auto& entry : lines)
            out << entry.second;
        return out;
    }
    bool contains(const QString& part) const { return all().join(QLatin1Char('\n')).contains(part); }
    void clear() { lines.clear(); }

    std::vector<std::pair<TqzLogMessageLevel, QString>> lines;

private:
    std::unique_ptr<TqzLoggerListener> m_listener;
};

} // namespace devtest
