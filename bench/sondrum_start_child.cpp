// sondrum started as its main starts it (application object, start-up function, main window); once
// the window has painted its first frame it writes "shown" to standard output and ends the way the
// program ends. A child of the sondrum start-up benchmark.

#include "bench/benchFirstFrame.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/sondrumStartup.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto services = sondrum::startUp(app);
    if (services->ShouldExit())
        return services->ExitCode();
    int rc = 0;
    {
        auto window = services->MakeMainWindow();
        window->resize(1200, 800);
        qzbench::FirstFrame frame(*window, [&window] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            window->close();
            QCoreApplication::quit();
        });
        window->show();
        rc = app.exec();
    }
    return rc;
}
