// The DBC checker: one window that checks a DBC file with the parser library.

#include "programs/grelnut/grelnutStartup.h"
#include "programs/grelnut/lib/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto window = grelnut::startUp(app);
    window->show();
    return app.exec();
}
