#pragma once

// Helpers of the GUI-base tests: the logger's lines and a signal's firings, collected.

#include "base/qzLog.h"
#include "base/qzSignals.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace guitest {

// Collects every logged line as "<level>: <text>" ("E: ..." for errors, "I: ..." for info).
class LogCapture {
public:
    LogCapture()
    {
        qz::resetGlobalLoggerForTests();
        m_listener = std::make_unique<TqzLoggerListener>();
        m_listener->OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) {
            const char* tag = level <= lml_error ? "E" : level == lml_warning ? "W" : "I";
            lines << QString::fromLatin1(tag) + QStringLiteral(": ") + s;
        };
    }
    ~LogCapture()
    {
        m_listener.reset();
        qz::resetGlobalLoggerForTests();
    }
    QStringList lines;

private:
    std::unique_ptr<TqzLoggerListener> m_listener;
};

// Records the firings of one signal: the command and the arguments.
class SignalCapture {
public:
    explicit SignalCapture(const QString& signal)
        : m_receiver(std::make_unique<TqzSignalReceiver>(QStringLiteral("capture"), signal))
    {
        m_receiver->SignalExEvent = [this](const QString& cmd, const TqzSignalArgs& args) {
            commands << cmd;
            arguments << QVariant(args);
        };
    }
    QStringList commands;
    QVariantList arguments; // one QVariantList per firing

private:
    std::unique_ptr<TqzSignalReceiver> m_receiver;
};

} // namespace guitest
