#include "base/gui/qzErrorMessageBox.h"

#include "base/qzLog.h"
#include "platform/widgets/qzPrompts.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

namespace qz {

namespace {

void showError(const QString& message)
{
    // Runs on the GUI thread, often inside the event loop: nothing may escape from here.
    try {
        prompts().error(QApplication::activeWindow(), message);
    } catch (...) {
        qWarning("%s", qUtf8Printable(message));
    }
}

} // namespace

void reportErrorInMessageBox(const QString& context, const QString& message)
{
    logReportedError(context, message);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        showError(message);
    else
        QMetaObject::invokeMethod(
            app, [message] { showError(message); }, Qt::QueuedConnection);
}

} // namespace qz
