#pragma once

// The logger's lines of the HTTP and cloud tests, with their levels, so a test can look for what
// was logged and make sure no secret was.

#include "base/qzLog.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace cloudtest {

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

    QStringList at(TqzLogMessageLevel level) const
    {
        QStringList out;
        for (const auto& [l, s] : lines) {
            if (l == level)
                out << s;
        }
        return out;
    }
    QStringList all() const
    {
        QStringList out;
        for (const auto& entry : lines)
            out << entry.second;
        return out;
    }
    bool contains(const QString& part) const { return all().join(QLatin1Char('\n')).contains(part); }

    std::vector<std::pair<TqzLogMessageLevel, QString>> lines;

private:
    std::unique_ptr<TqzLoggerListener> m_listener;
};

} // namespace cloudtest
