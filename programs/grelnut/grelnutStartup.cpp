#include "programs/grelnut/grelnutStartup.h"

#include "programs/grelnut/lib/MainWindow.h"
#include "programs/grelnut/lib/grelnutPrompts.h"

#include <QApplication>

namespace grelnut {

std::unique_ptr<MainWindow> startUp(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("grelnut"));
    QApplication::setOrganizationName(QStringLiteral("Travenor"));
    // The checker speaks German; without Qt's catalogue its file dialogs would speak English.
    installQtGerman(app);
    return std::make_unique<MainWindow>(std::make_unique<DialogPrompts>());
}

} // namespace grelnut
