#pragma once

// For the start-up benchmarks' children: calls `then` once the window has painted its first
// frame, that is when the first update request of its native window has been handled (the
// backing store painted and flushed), not merely when show() returned.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace qzbench {

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget& widget, std::function<void()> then)
        : m_then(std::move(then))
    {
        widget.winId(); // the native window exists from here on
        // The update request goes to the native window or to the widget, depending on the
        // platform: watch both.
        widget.windowHandle()->installEventFilter(this);
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && m_then) {
            // Handled after this filter returns: go on when the frame is done.
            QTimer::singleShot(0, this, [this] {
                const auto then = std::move(m_then);
                m_then = nullptr;
                then();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

// What every start-up child does with its main window: shows it at 1200 x 800, writes "shown" to
// standard output once its first frame is painted, then closes it and ends the event loop (also
// when the close falls into a wait of the program's own, which keeps the automatic quit of the
// last window from coming through). Returns the event loop's result.
inline int showAndReportFirstFrame(QWidget& window)
{
    window.resize(1200, 800);
    FirstFrame frame(window, [&window] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        window.close();
        QCoreApplication::quit();
    });
    window.show();
    return QCoreApplication::exec();
}

} // namespace qzbench
