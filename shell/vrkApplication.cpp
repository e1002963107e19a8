/*
 * Wraps Qt's event delivery in a catch-all, so an exception thrown by a receiver ends as a log
 * entry and an unhandled event.
 */
#include "shell/vrkApplication.h"

#include "base/qzException.h"
#include "base/qzLog.h"

namespace qz::shell {

TvrkApplication::TvrkApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TvrkApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        GlobalLogger()->Error(qz::currentExceptionMessage(), QStringLiteral("Application"));
        return false;
    }
}

} // namespace qz::shell
