#pragma once

// What the widget kit takes from the program around it, and its own error. The kit knows nothing
// of that program: the program's start-up function hands in how the kit's texts are translated and
// where the errors of a user action in its editors go (a setter or button that raises). Without
// them the texts stay German and the errors go to qWarning.

#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace qz {

// A refused call of the kit (an unknown or doubled row name). The message is German, ready to
// show; what() gives it in UTF-8.
class WidgetKitError : public std::exception {
public:
    explicit WidgetKitError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    {
    }

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

struct WidgetKitHooks {
    // Receives the German text (UTF-8), returns the text to show; a null result keeps the German.
    std::function<QString(const char* germanText)> translate;
    // Receives (context, message) of an error of a user action.
    std::function<void(const QString& context, const QString& message)> reportError;
};

// Set by a program's start-up function (tests aside), before other threads run.
void setWidgetKitHooks(WidgetKitHooks hooks);

namespace widgetkit {

// A text of the kit, translated through the hook.
QString tr(const char* germanText);

// Runs fn and hands every exception it raises to the error hook with `context`. Returns true when
// fn ran without an exception.
bool guarded(const QString& context, const std::function<void()>& fn);

} // namespace widgetkit

} // namespace qz
